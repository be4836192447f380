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
    // A navigation that starts meanwhile cancels the document's requests, this one too; if the
    // document stays (a refused navigation), the result is sent again.
    for (let attempt = 0; attempt < 20; attempt++) {
      try {
        await fetch("/agent/result", { method: "POST", cache: "no-store", body });
        return;
      } catch (_) {
        await new Promise((resolve) => setTimeout(resolve, 250));
      }
    }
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
    // The id of the last script received: a request that died on its way loses nothing.
    let received = 0;
    for (;;) {
      let script;
      try {
        const response = await fetch("/agent/next?instance=" + encodeURIComponent(instance) + "&received=" + received,
                                     { cache: "no-store" });
        if (response.status !== 200) continue;
        script = await response.json();
      } catch (_) {
        await new Promise((resolve) => setTimeout(resolve, 500));
        continue;
      }
      received = script.id;
      runOne(script);
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", loop);
  } else {
    loop();
  }
})();
