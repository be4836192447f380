"""The program's own texts and names that the tests look for, exactly as the user meets them."""

PRODUCT_NAME = "Кворвейн"  # what notifications name as their application
WINDOW_TITLE = "Кворвейн (0.1.9)"
INITIAL_SIZE = (1280, 800)
MINIMUM_SIZE = (1024, 640)

# How a start that cannot go on ends, on standard error.
FATAL_START = "error while running Quorvane native shell: "

# The loader page.
LOADER_TITLE = "Кворвейн"
CONNECTING = "Подключение к порталу…"
OPENING = "Открываем портал…"
OFFLINE = "Нет соединения с интернетом"
OFFLINE_DETAIL = "Проверьте сеть и нажмите «Повторить»."
UNREACHABLE = "Не удалось подключиться к порталу"
UNREACHABLE_DETAIL = "Проверьте, что сервер доступен: "
RETRY = "Повторить"
# Shown at the bottom of every page, the loader included, while the network is down.
OFFLINE_BANNER = "Нет соединения с интернетом. Проверьте сеть — портал подключится автоматически."

# The page shown when a page's process has failed again soon after it was brought back.
PAGE_STOPPED_TITLE = "Страница перестала работать"
PAGE_STOPPED = "Страница перестала работать"
PAGE_STOPPED_DETAIL = ("Она снова завершилась с ошибкой вскоре после перезагрузки. Нажмите"
                       " «Попробовать снова», чтобы открыть её ещё раз.")
TRY_AGAIN = "Попробовать снова"
PAGE_RELOADED_LINE = "quorvane-native: the page's web process crashed; loading the page again"
PAGE_STOPPED_LINE = ("quorvane-native: the page's web process crashed again soon after the page"
                     " came back; showing the page-stopped page")

# Failure texts of native_notify.
BAD_NOTIFICATION_KIND = "Недопустимый тип уведомления"
BAD_NOTIFICATION_LINK = "Некорректная ссылка уведомления"
EMPTY_NOTIFICATION_TITLE = "Пустой заголовок уведомления"

# Failure texts of native_open_external.
BAD_LINK = "Некорректная ссылка"
FORBIDDEN_LINK_TYPE = "Ссылку этого типа нельзя открыть из приложения"
TOO_MANY_LINKS = "Не удалось открыть ссылку: слишком много ссылок подряд"

# The commands portal pages may call, each with arguments that make it succeed.
NATIVE_COMMANDS = {
    "native_clear_session": {},
    "native_notification_permission": {},
    "native_notify": {"payload": {"kind": "message", "title": "Проверка", "body": "Текст", "href": "/inbox"}},
    "native_open_external": {"url": "https://other.test/opened-by-acl-test"},
    "native_request_notification_permission": {},
    "native_set_badge": {"count": 0},
}

# What the facilities' page scripts call, and names no command answers: no page may call any of them.
FACILITY_COMMANDS = (
    "opener.open_url",
    "notification.notify", "notification.request_permission", "notification.permission_state",
    "dialog.message", "dialog.confirm",
    "process.exit", "process.restart",
    "updater.check", "updater.install",
)
# The platform's own built-in commands: for the loader page only.
BUILTIN_COMMANDS = ("app.name", "app.version", "window.title", "window.inner_size",
                    "window.is_focused", "window.is_minimized")
UNKNOWN_COMMANDS = ("no_such_command", "Portal_url", "native_set_badge ")


def acl_refusal(command):
    return f"Command {command} not allowed by ACL"


def is_loader(doc):
    return doc.title == LOADER_TITLE

# The update check.
UPDATE_MANIFEST_PATH = "/downloads/apps/updates/linux-x86_64.json"
UPDATE_DIALOG_TITLE = "Обновление Кворвейн"
UPDATE_CONFIRM = "Обновить"
UPDATE_DECLINE = "Позже"
UPDATER_LOG_PREFIX = "quorvane-native: updater: "


def update_dialog_text(version, installed="0.1.9"):
    return (f"Доступна версия {version} (сейчас установлена {installed}).\n\n"
            "Обновить приложение сейчас? После установки оно перезапустится.")
