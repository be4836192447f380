// Notification facility's page side: window.Notification asks the facility instead of the engine.
// Permission counts as granted on this platform, once the page's pending promise callbacks have run.
(function () {
  "use strict";
  let permission = "default";
  Promise.resolve().then(function () {
    permission = "granted";
  });

  // Installed before this script in every frame.
  const invoke = window.__QUORVANE_IPC__.invoke;

  // An EventTarget with close(), so that pages wiring up click handlers or closing it do not break.
  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      const opts = options === undefined || options === null ? {} : options;
      this.title = String(title);
      this.body = opts.body === undefined ? "" : String(opts.body);
      this.tag = opts.tag === undefined ? "" : String(opts.tag);
      this.icon = opts.icon === undefined ? "" : String(opts.icon);
      this.data = opts.data === undefined ? null : opts.data;
      this.onclick = this.onshow = this.onclose = this.onerror = null;
      invoke("notification.notify", { title: this.title, options: opts }).catch(function () {});
    }

    close() {}

    static get permission() {
      return permission;
    }

    static requestPermission() {
      return invoke("notification.request_permission", {}).then(function (answer) {
        permission = answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer;
        return answer;
      });
    }
  }

  Object.defineProperty(window, "Notification", {
    value: Notification,
    writable: true,
    configurable: true,
    enumerable: false,
  });
})();
