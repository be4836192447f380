// The demo portal's page: calls every member of the app's bridge object and shows what comes
// back. Each outcome is also posted to the demo server (POST /report), which prints it.
"use strict";

const native = window.__QUORVANE_NATIVE__;

// Resolves once the server has it, so that the terminal prints outcomes in their order.
function report(data) {
  try {
    return fetch("/report", { method: "POST", body: JSON.stringify(data) }).catch(() => {});
  } catch (_) {
    return Promise.resolve(); // the log on the page is enough
  }
}

function log(text) {
  const item = document.createElement("li");
  item.textContent = new Date().toLocaleTimeString() + "  " + text;
  document.getElementById("log").prepend(item);
}

function show(value) {
  if (value instanceof Error) return "Error: " + value.message;
  return JSON.stringify(value);
}

// --- feature detection and the focus flag, kept current ---

function renderState() {
  const banner = document.getElementById("quorvane-native-offline-banner");
  const rows = native
    ? {
        shell: native.shell,
        version: native.version,
        phase: native.phase,
        platform: native.platform,
        windowFocused: native.windowFocused,
        "navigator.onLine": navigator.onLine,
        "offline banner data-show": banner ? banner.getAttribute("data-show") : "(no banner)",
      }
    : { "window.__QUORVANE_NATIVE__": "absent: this page is not inside the Quorvane app" };
  const dl = document.getElementById("state");
  dl.replaceChildren();
  for (const [name, value] of Object.entries(rows)) {
    const dt = document.createElement("dt");
    dt.textContent = name;
    const dd = document.createElement("dd");
    dd.textContent = JSON.stringify(value);
    dl.append(dt, dd);
  }
}

// --- the calls ---

const payload = {
  kind: "message",
  title: "Новое сообщение",
  body: "Анна: добрый день!",
  href: "/second.html?from=notification",
  tag: "demo-chat",
};

// [label, function returning the call's promise (or value)]
const calls = [
  ["notificationPermission()", () => native.notificationPermission()],
  ["requestNotificationPermission()", () => native.requestNotificationPermission()],
  ["notify(payload)", () => native.notify(payload)],
  ['notify({... kind: "Mention"})', () => native.notify({ ...payload, kind: "Mention" })],
  ['notify({... href: "https://other.test/"})', () => native.notify({ ...payload, href: "https://other.test/" })],
  ['notify({... title: "   "})', () => native.notify({ ...payload, title: "   " })],
  ["notify(42)", () => native.notify(42)],
  ["setBadge(5)", () => native.setBadge(5)],
  ["setBadge(150)", () => native.setBadge(150)],
  ['setBadge("12")', () => native.setBadge("12")],
  ["setBadge(2.5)", () => native.setBadge(2.5)],
  ["clearSession()", () => native.clearSession()],
  ['openExternal("https://example.org/docs")', () => native.openExternal("https://example.org/docs")],
  ['openExternal("mailto:support@example.org")', () => native.openExternal("mailto:support@example.org")],
  ['openExternal("file:///etc/hosts")', () => native.openExternal("file:///etc/hosts")],
  ['openExternal("/docs")', () => native.openExternal("/docs")],
  ["openExternal()", () => native.openExternal()],
  ['window.open("https://other.test/x", "_blank")', () => window.open("https://other.test/x", "_blank")],
  ['window.open("tel:+70000000000")', () => window.open("tel:+70000000000")],
];

function addCall(label, run) {
  const button = document.createElement("button");
  button.textContent = label;
  const answer = document.createElement("span");
  answer.className = "answer";
  document.getElementById("calls").append(button, answer);

  async function go() {
    let outcome;
    try {
      const value = await run();
      outcome = { call: label, resolved: show(value) };
      answer.className = "answer ok";
      answer.textContent = "→ " + outcome.resolved;
    } catch (reason) {
      outcome = { call: label, rejected: show(reason) };
      answer.className = "answer failed";
      answer.textContent = "✗ " + outcome.rejected;
    }
    log(label + "  " + answer.textContent);
    renderState();
    await report(outcome);
  }
  button.addEventListener("click", go);
  return go;
}

// Navigation members leave the page, so they come last and are not part of "run every call".
function addNavigation(label, run) {
  const button = document.createElement("button");
  button.textContent = label;
  const answer = document.createElement("span");
  answer.className = "answer";
  answer.textContent = "leaves this page";
  document.getElementById("calls").append(button, answer);
  button.addEventListener("click", () => {
    report({ call: label, leaves: true });
    run();
  });
}

function start() {
  renderState();
  if (!native) {
    report({ page: "demo", bridge: "absent" });
    return;
  }
  report({ page: "demo", bridge: { shell: native.shell, version: native.version, phase: native.phase,
                                   platform: native.platform, windowFocused: native.windowFocused } });
  const runs = calls.map(([label, run]) => addCall(label, run));
  addNavigation('navigate("/second.html?via=navigate#top")',
                () => native.navigate("/second.html?via=navigate#top"));
  addNavigation('window.open("/second.html?via=open")', () => window.open("/second.html?via=open"));

  async function runAll() {
    for (const run of runs) await run();
    report({ done: true });
  }
  document.getElementById("run-all").addEventListener("click", runAll);

  window.addEventListener("focus", renderState);
  window.addEventListener("blur", renderState);
  for (const event of ["online", "offline"]) {
    window.addEventListener(event, () => {
      // The banner reacts to the same event; read it once it has.
      setTimeout(() => {
        renderState();
        const banner = document.getElementById("quorvane-native-offline-banner");
        report({ event, banner: banner ? banner.getAttribute("data-show") : null });
        log(event + ": banner data-show=" + (banner ? banner.getAttribute("data-show") : "none"));
      }, 0);
    });
  }
  setInterval(renderState, 1000);
  if (new URLSearchParams(location.search).has("auto")) runAll();
}

start();
