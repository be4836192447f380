// Message dialog facility's page side: alert and confirm ask the facility. alert returns at once
// and confirm answers with a promise, since a native dialog cannot block the page's script.
(function () {
  "use strict";
  // Installed before this script in every frame.
  const invoke = window.__QUORVANE_IPC__.invoke;

  function text(message) {
    return message === undefined ? "" : String(message);
  }

  window.alert = function alert(message) {
    try {
      invoke("dialog.message", { message: text(message) }).catch(function () {});
    } catch (_) {
      // A message that cannot become text shows nothing.
    }
  };

  window.confirm = function confirm(message) {
    try {
      return invoke("dialog.confirm", { message: text(message) }).then(function (answer) {
        return answer === "Ok";
      });
    } catch (error) {
      return Promise.reject(error);
    }
  };
})();
