// Runs the bridge script, as the program embeds it, in a minimal fake page under node, and
// compares what it installs with what sdk/quorvane-native.d.ts declares: the members of the
// bridge object, the window properties it sets, and the ids of the offline banner's elements.
// Usage: node bridge_members.js <bridge.js> <quorvane-native.d.ts> <folder holding typescript>
"use strict";

const fs = require("fs");
const path = require("path");
const vm = require("vm");

const [bridgePath, declPath, toolsDir] = process.argv.slice(2);
if (!toolsDir) {
  console.error("usage: node bridge_members.js <bridge.js> <quorvane-native.d.ts> <tools folder>");
  process.exit(2);
}
const ts = require(require.resolve("typescript", { paths: [path.resolve(toolsDir)] }));

// --- what the script installs ---

function fakeElement(tag) {
  const attributes = {};
  return {
    tagName: tag.toUpperCase(),
    id: "",
    style: {},
    children: [],
    setAttribute(name, value) { attributes[name] = String(value); },
    getAttribute(name) { return name in attributes ? attributes[name] : null; },
    appendChild(child) { this.children.push(child); return child; },
    remove() {},
  };
}

function fakePage() {
  const created = [];
  const html = fakeElement("html");
  const head = fakeElement("head");
  const body = fakeElement("body");
  const all = () => [head, body, html].flatMap((e) => e.children);
  const document = {
    hidden: false,
    readyState: "complete",
    documentElement: html,
    head,
    body,
    hasFocus: () => true,
    addEventListener() {},
    createElement(tag) {
      const e = fakeElement(tag);
      created.push(e);
      return e;
    },
    getElementById(id) {
      return all().find((e) => e.id === id) || null;
    },
  };
  const page = {
    document,
    navigator: { userAgent: "Mozilla/5.0 (X11; Linux x86_64)", onLine: false },
    location: { href: "https://portal.test/", origin: "https://portal.test", assign() {} },
    addEventListener() {},
    open: function pageOpen() { return null; },
    setTimeout,
    URL,
    Promise,
  };
  page.window = page;
  return { page, created };
}

let source = fs.readFileSync(bridgePath, "utf8");
// The source tree's copy still holds the build's placeholders; any array literal will do here.
source = source.replace(/@QV_[A-Z_]+_JS@/g, '["http", "https", "mailto", "tel"]');
const { page, created } = fakePage();
const before = new Set(Object.keys(page));
const pageOpen = page.open;
vm.runInContext(source, vm.createContext(page), { filename: bridgePath });

const native = page.__QUORVANE_NATIVE__;
if (!native || typeof native !== "object") {
  console.error("the bridge script installed no window.__QUORVANE_NATIVE__");
  process.exit(1);
}
const installedMembers = Object.keys(native);
const windowProperties = Object.keys(page).filter((k) => !before.has(k));
if (page.open !== pageOpen) windowProperties.push("open");
const elementIds = created.map((e) => e.id).filter(Boolean);

// --- what the declarations say ---

const decl = ts.createSourceFile(declPath, fs.readFileSync(declPath, "utf8"),
                                 ts.ScriptTarget.Latest, true);
const interfaces = {};
const aliases = {};
decl.forEachChild((node) => {
  if (ts.isInterfaceDeclaration(node)) {
    interfaces[node.name.text] = (interfaces[node.name.text] || [])
        .concat(node.members.filter((m) => m.name).map((m) => m.name.getText(decl)));
  } else if (ts.isTypeAliasDeclaration(node)) {
    aliases[node.name.text] = node.type;
  }
});
function literal(aliasName) {
  const type = aliases[aliasName];
  if (!type || !ts.isLiteralTypeNode(type) || !ts.isStringLiteral(type.literal)) return undefined;
  return type.literal.text;
}

// --- comparison ---

const problems = [];
function compare(what, actual, declared) {
  const a = new Set(actual);
  const d = new Set(declared);
  for (const k of a) if (!d.has(k)) problems.push(`${what}: "${k}" is installed but not declared`);
  for (const k of d) if (!a.has(k)) problems.push(`${what}: "${k}" is declared but not installed`);
}
compare("window.__QUORVANE_NATIVE__", installedMembers, interfaces.QuorvaneNative || []);
compare("window", windowProperties, interfaces.Window || []);
compare("offline banner element ids", elementIds,
        [literal("QuorvaneOfflineStyleId"), literal("QuorvaneOfflineBannerId")].filter(Boolean));

// Values the declarations fix as literal types.
for (const [member, expected] of [["shell", true], ["version", "2"], ["phase", 5]]) {
  if (native[member] !== expected) {
    problems.push(`${member} is ${JSON.stringify(native[member])}, declared ${JSON.stringify(expected)}`);
  }
}

if (problems.length) {
  console.error(problems.join("\n"));
  process.exit(1);
}
console.log(`bridge object members (${installedMembers.length}), window properties ` +
            `(${windowProperties.join(", ")}) and banner ids (${elementIds.join(", ")}) match ` +
            "the declarations");
