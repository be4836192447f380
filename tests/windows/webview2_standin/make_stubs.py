#!/usr/bin/env python3
"""Writes the stand-in's stub classes from the SDK's WebView2.h:

  make_stubs.py WebView2.h OUTPUT.h INTERFACE...

For each INTERFACE named, a class Stub_<INTERFACE> that derives from it and answers every method
of it and of its bases (IUnknown's left to the object template) with a report of the call and
E_NOTIMPL, so that the stand-in's own classes override only what they implement and a method the
program calls that they do not is seen in the test's reports instead of crashing the program. With
each, two lists for the classes to expand: its events (STANDIN_EVENTS_<INTERFACE>(X) as
X(owner, Name, HandlerType)) and its read-write properties (STANDIN_PROPERTIES_<INTERFACE>(X) as
X(owner, Name, ValueType)).
"""
import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("([0-9a-fA-F-]+)"\)\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n\s*\};',
    re.S)
METHOD = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)?HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;',
                    re.S)
COMMENT = re.compile(r'/\*.*?\*/', re.S)


def parameters(text):
    text = " ".join(COMMENT.sub(" ", text).split())
    if not text or text == "void":
        return []
    out = []
    for part in text.split(","):
        part = part.strip()
        match = re.match(r'(.*?)(\w+)$', part)
        kind, name = match.group(1).strip(), match.group(2)
        out.append((kind, name))
    return out


def read(header):
    with open(header, encoding="utf-8", errors="replace") as f:
        text = f.read()
    interfaces = {}
    for guid, name, base, body in INTERFACE.findall(text):
        methods = [(m, parameters(p)) for m, p in METHOD.findall(body)]
        interfaces[name] = (base, methods)
    return interfaces


def chain(interfaces, name):
    """The interface and its bases, most derived first, IUnknown left out."""
    out = []
    while name in interfaces:
        out.append(name)
        name = interfaces[name][0]
    if name != "IUnknown":
        raise SystemExit(f"{out[-1]} derives from {name}, which WebView2.h does not declare")
    return out


def stub(interfaces, name):
    lines = [f"class Stub_{name} : public {name} {{", " public:", f"  using Interface = {name};",
             f'  static constexpr const char* kInterfaceName = "{name}";',
             "  static bool answers(REFIID iid) {",
             "    return " + "\n        || ".join(f"IsEqualIID(iid, IID_{n})"
                                                  for n in chain(interfaces, name)) + ";",
             "  }"]
    events, properties = [], []
    for owner in reversed(chain(interfaces, name)):
        methods = interfaces[owner][1]
        names = {m for m, _ in methods}
        for method, params in methods:
            signature = ", ".join(f"{kind} {param}" for kind, param in params)
            lines.append(f"  HRESULT STDMETHODCALLTYPE {method}({signature}) override {{")
            lines.append(f'    return standin_unimplemented(this, "{owner}::{method}");')
            lines.append("  }")
            if method.startswith("add_") and len(params) == 2:
                handler = params[0][0].rstrip("*").strip()
                if f"remove_{method[4:]}" in names:
                    events.append(f"X({owner}, {method[4:]}, {handler})")
            if method.startswith("put_") and len(params) == 1 and f"get_{method[4:]}" in names:
                properties.append(f"X({owner}, {method[4:]}, {params[0][0]})")
    lines.append("};")
    lines.append(f"#define STANDIN_EVENTS_{name}(X) " + " ".join(events))
    lines.append(f"#define STANDIN_PROPERTIES_{name}(X) " + " ".join(properties))
    return "\n".join(lines) + "\n"


def main():
    header, output, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    interfaces = read(header)
    missing = [n for n in names if n not in interfaces]
    if missing:
        raise SystemExit("not in WebView2.h: " + ", ".join(missing))
    text = ["// Made by make_stubs.py from the SDK's WebView2.h; do not edit.", "#pragma once",
            "#include <windows.h>", "#include <WebView2.h>", '#include "unimplemented.h"', "",
            "#pragma GCC diagnostic push",
            '#pragma GCC diagnostic ignored "-Wunused-parameter"',
            '#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"', ""]
    for name in names:
        text.append(stub(interfaces, name))
    text.append("#pragma GCC diagnostic pop")
    new = "\n".join(text) + "\n"
    try:
        with open(output, encoding="utf-8") as f:
            if f.read() == new:
                return
    except OSError:
        pass
    with open(output, "w", encoding="utf-8") as f:
        f.write(new)


if __name__ == "__main__":
    main()
