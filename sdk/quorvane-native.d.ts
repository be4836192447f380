/**
 * What a portal page can reach inside the Quorvane desktop app.
 *
 * The app runs a script at the start of every top-level document of its window, before the
 * page's own scripts. It installs `window.__QUORVANE_NATIVE__`, replaces `window.open`, and keeps
 * an offline banner. Outside the app none of this exists: test for the object before using it.
 *
 * ```ts
 * const native = window.__QUORVANE_NATIVE__;
 * if (native?.shell) await native.setBadge(unread);
 * ```
 *
 * Native calls are admitted only for pages of the portal's own HTTPS origin (any path) in the
 * app's main window. From any other origin, and from frames of other origins inside a portal
 * page, every call is refused with the text `Command <command> not allowed by ACL`.
 *
 * Every promise-returning member resolves with the command's answer or rejects with its failure.
 * The reason of a rejection is a string (the failure text) for everything the app answers, and
 * an `Error` only when the app's command channel is missing (see
 * {@link QuorvaneIpcUnavailableMessage}). Russian texts are meant to be shown to the user; the
 * English ones are diagnostics. Nothing a member does throws synchronously.
 *
 * Include this file with a triple-slash reference or list it in `tsconfig.json` ("files" or
 * "include"); it declares globals and exports nothing.
 */

/** Message of the `Error` every call rejects with when the app's command channel is missing. */
type QuorvaneIpcUnavailableMessage = "Quorvane shell IPC is unavailable";

/** The kinds of notification the app accepts (compared after trimming, case-sensitively). */
type QuorvaneNotifyKind = "message" | "mention" | "inbox";

/**
 * The record given to {@link QuorvaneNative.notify}. Every string is trimmed of white space at
 * both ends first. Keys besides these five are ignored. A missing required key, or a key of
 * another type (a number for `title`, an object for `href`), rejects with
 * "invalid args `<key>` for command `native_notify`: ...".
 */
interface QuorvaneNotifyPayload {
  /** "message", "mention" or "inbox"; anything else rejects with "Недопустимый тип уведомления". */
  kind: QuorvaneNotifyKind | (string & {});
  /**
   * The notification's heading: at most its first 120 characters (Unicode code points) are
   * shown. Empty after trimming rejects with "Пустой заголовок уведомления" (and still counts
   * against the rate limit).
   */
  title: string;
  /** The text under the heading: at most its first 240 code points; may be empty. */
  body: string;
  /**
   * Where a click on the notification takes the portal: a root-relative path of the portal,
   * with query and fragment if wanted ("/chat/12?m=5#last"). It is checked before the
   * notification is shown; the empty string, a path without a leading "/", one beginning "//",
   * an absolute URL, a backslash or a control character reject with
   * "Некорректная ссылка уведомления". The app stores the normal form ("/a/../b" becomes "/b",
   * a space becomes "%20"). A click brings the window forward, un-minimising it, and calls
   * {@link QuorvaneNative.navigate} with that path.
   */
  href: string;
  /**
   * Notifications with the same tag replace one another instead of piling up. `null`, absent,
   * or empty after trimming mean no tag.
   */
  tag?: string | null;
}

/**
 * The bridge object, `window.__QUORVANE_NATIVE__`. Its data members are plain values; only
 * `windowFocused` changes while a document lives. A new document gets a new object.
 */
interface QuorvaneNative {
  /** Always `true`: the page runs inside the Quorvane desktop app. */
  readonly shell: true;
  /** The bridge's version, a string: "2". */
  readonly version: "2";
  /**
   * The bridge's phase, 5. The script installs nothing in a document whose existing
   * `__QUORVANE_NATIVE__` already has a phase of 5 or more.
   */
  readonly phase: 5;
  /** "android" when the user agent contains "Android" (any case), otherwise "desktop". */
  readonly platform: "desktop" | "android";
  /**
   * Whether the app's window has the focus: `false` while it is in the background or
   * minimised. Kept current by the app and by the page's focus, blur and visibility events.
   * Read it to decide whether a notification is worth showing; the app never drops one because
   * of focus.
   */
  windowFocused: boolean;

  /**
   * Moves the portal to a root-relative path of its own ("/inbox?tab=2#top"). Uses the page's
   * router when `window.next.router.push` exists (no full load), else `location.assign`.
   * Anything that is not a string beginning with a single "/" is ignored without a word.
   */
  navigate(href: string): void;

  /**
   * Opens a web, mail or telephone address in the user's default application for it (browser,
   * mail client, telephony).
   *
   * Conversion: `String(url || "")`, so a missing argument sends "". The text is trimmed and
   * must be an absolute URL.
   *
   * Resolves with `null` once the address was handed to the system.
   * Rejects with:
   * - "Некорректная ссылка": not an absolute URL (empty, relative such as "/docs", "https:");
   * - "Ссылку этого типа нельзя открыть из приложения": a scheme other than http, https,
   *   mailto and tel (file:, javascript:, ftp:, ws:, ...);
   * - "Не удалось открыть ссылку: " followed by the system's own error text.
   */
  openExternal(url?: unknown): Promise<null>;

  /**
   * Shows the unread count on the app's taskbar entry; 0 removes it. Counts above 99 are shown
   * as "99+".
   *
   * Conversion: `Number(count)`; NaN and 0 become 0 (so a non-numeric string, `null` and
   * `undefined` clear the badge), the result is clamped to 0..99999 and is not rounded.
   * "12" sends 12, -3 sends 0, 150000 sends 99999.
   *
   * Resolves with `null`.
   * Rejects with:
   * - "invalid args `count` for command `native_set_badge`: expected an integer from 0 to
   *   4294967295" for a fraction such as 2.5 (round it yourself), the badge keeping its value;
   * - "main window missing", or the system's text when the badge cannot be drawn.
   */
  setBadge(count?: unknown): Promise<null>;

  /**
   * Removes the unread count from the taskbar entry, as `setBadge(0)` does. It does not sign
   * out: cookies, storage and the page stay as they are.
   *
   * Resolves with `null`; rejects as {@link QuorvaneNative.setBadge} does.
   */
  clearSession(): Promise<null>;

  /**
   * Asks for a desktop notification. The payload is passed on unchanged (no conversion); the
   * app checks it in this order: kind, href, rate limit, title.
   *
   * Resolves with `true` when the notification was handed to the desktop, or `false` when it
   * was dropped because 30 notifications were already accepted in the last 60 seconds.
   * Rejects with:
   * - "invalid args `payload` for command `native_notify`: ..." when `payload` is not an object
   *   or a key is missing or of the wrong type;
   * - "Недопустимый тип уведомления", "Некорректная ссылка уведомления",
   *   "Пустой заголовок уведомления" (see {@link QuorvaneNotifyPayload});
   * - the desktop's own error text when it could not show the notification.
   */
  notify(payload: QuorvaneNotifyPayload): Promise<boolean>;

  /** The notification permission: always "granted". The page may always call `notify`. */
  notificationPermission(): Promise<"granted">;

  /**
   * Asks for the notification permission: answers "granted" at once, shows no prompt and
   * stores nothing.
   */
  requestNotificationPermission(): Promise<"granted">;
}

/**
 * Ids of the elements the app adds to every document once its body has been parsed: a
 * `<style>` and a `<div role="status">` fixed to the bottom of the viewport that says
 * "Нет соединения с интернетом. Проверьте сеть — портал подключится автоматически." while the
 * browser reports no network. Its `data-show` attribute is "1" while offline and "0" otherwise.
 * Avoid these ids in the portal; style `#quorvane-native-offline-banner` to adjust its look.
 */
type QuorvaneOfflineStyleId = "quorvane-native-offline";
/** See {@link QuorvaneOfflineStyleId}. */
type QuorvaneOfflineBannerId = "quorvane-native-offline-banner";

interface Window {
  /**
   * The bridge object; absent outside the Quorvane desktop app. The app installs it as a plain
   * writable property before the page's scripts run.
   */
  __QUORVANE_NATIVE__?: QuorvaneNative;

  /**
   * Replaced by the app so that new windows stay inside its rules. For a string `url` (resolved
   * against the page's address, whatever `target` and `features` say):
   * - the portal's own origin: a path under "/api/" is loaded in a hidden frame (a download
   *   that keeps the portal's cookies), any other path is opened in the app's window through
   *   {@link QuorvaneNative.navigate}; returns `null`;
   * - another origin with http, https, mailto or tel: handed to the user's default
   *   application; returns `null`;
   * - anything else (javascript:, about:blank, "", a non-string): the browser's own
   *   `window.open`, whose result is returned.
   * Links with `target="_blank"` or `"_new"` are handled the same way on a plain primary
   * click.
   */
  open(url?: string | URL, target?: string, features?: string): WindowProxy | null;
}
