// Page side of the command layer: window.__QUORVANE_IPC__.invoke(cmd, args) posts the call to the
// IPC scheme. The native side identifies the caller by the request's Origin header, which page
// script cannot forge, so nothing here claims an identity. invoke never throws: every failure,
// arguments that cannot become JSON included, rejects its promise.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__QUORVANE_IPC__")) return;

  // Taken now, before page code runs, so that a page wrapping fetch never sees command traffic.
  const nativeFetch = window.fetch;
  const ENDPOINT = "@QV_IPC_SCHEME@://localhost/";

  function failureText(error) {
    return "IPC request failed" + (error && error.message ? ": " + error.message : "");
  }

  function invoke(cmd, args) {
    let request;
    try {
      request = nativeFetch.call(window, ENDPOINT + encodeURIComponent(cmd), {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify(args === undefined ? {} : args),
      });
    } catch (error) {
      return Promise.reject(failureText(error));
    }
    return request.then(
      (response) =>
        response.status === 200
          ? response.json()
          : response.text().then((text) => Promise.reject(text)),
      (error) => Promise.reject(failureText(error)),
    );
  }

  Object.defineProperty(window, "__QUORVANE_IPC__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
