// Test agent: lets the e2e harness run script in this page. It announces the page, then asks
// its own origin for script to run (long polling) and posts every result back.
(function () {
  const me = document.currentScript;
  const name = (me && me.dataset.agent) || "main";
  // Scripts are addressed to this document only, never to an earlier one of the same name.
  const instance = name + "-" + Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
  const AsyncFunction = Object.getPrototypeOf(async function () {}).constructor;

  function post(path, body) {
    return fetch(path, {
      method: "POST",
      cache: "no-store",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  }

  function describe(error) {
    if (error instanceof Error) return error.message;
    if (typeof error === "string") return error;
    try {
      return JSON.stringify(error);
    } catch (_) {
      return String(error);
    }
  }

  async function runOne(script) {
    let result;
    try {
      const value = await new AsyncFunction(script.code)();
      result = { ok: true, value: value === undefined ? null : value, type: typeof value };
    } catch (error) {
      result = { ok: false, error: describe(error), type: typeof error };
    }
    let body;
    try {
      body = JSON.stringify({ id: script.id, result });
    } catch (error) {
      body = JSON.stringify({ id: script.id, result: { ok: false, error: "unserialisable result: " + describe(error) } });
    }
    await fetch("/agent/result", { method: "POST", cache: "no-store", body });
  }

  async function loop() {
    await post("/agent/hello", {
      name,
      instance,
      href: location.href,
      origin: location.origin,
      title: document.title,
      historyLength: history.length,
      hasIpc: typeof window.__QUORVANE_IPC__,
      hasNative: typeof window.__QUORVANE_NATIVE__,
    });
    for (;;) {
      let response;
      try {
        response = await fetch("/agent/next?instance=" + encodeURIComponent(instance), { cache: "no-store" });
      } catch (_) {
        await new Promise((resolve) => setTimeout(resolve, 500));
        continue;
      }
      if (response.status !== 200) continue;
      runOne(await response.json());
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", loop);
  } else {
    loop();
  }
})();
