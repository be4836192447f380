# Names shared by the platform's native side and its page scripts, turned into a C++ header
# (src/platform/web_constants.h.in) and into the page scripts that need them (web/).
set(QV_LOCAL_SCHEME "quorvane")
set(QV_IPC_SCHEME "quorvane-ipc")
# Where the engine lets a page post script messages (the GTK backend): a private script world
# that page code cannot reach, its message handler, and the two DOM events through which a
# frame's entry point hands its calls to that world and gets the answers back.
set(QV_IPC_WORLD "quorvane-ipc")
set(QV_IPC_HANDLER "call")
set(QV_IPC_CALL_EVENT "quorvane-ipc-call")
set(QV_IPC_ANSWER_EVENT "quorvane-ipc-answer")
# In the same world, where the top-level document hands over a link or form of its own that the
# document rules refuse, before the engine starts that navigation.
set(QV_NAVIGATION_HANDLER "refused-navigation")
# In the same world, where a frame says which URL its new-window link asks for, and its origin.
set(QV_NEW_WINDOW_LINK_HANDLER "new-window-link")
# In the same world, where a frame hands over a window action (back, forward, zoom) that the
# engine keeps from the window, once the page has left it alone.
set(QV_WINDOW_ACTION_HANDLER "window-action")
set(QV_SYSTEM_HANDLER_SCHEMES http https mailto tel)

list(LENGTH QV_SYSTEM_HANDLER_SCHEMES QV_SYSTEM_HANDLER_SCHEME_COUNT)
list(TRANSFORM QV_SYSTEM_HANDLER_SCHEMES PREPEND "\"" OUTPUT_VARIABLE _qv_quoted)
list(TRANSFORM _qv_quoted APPEND "\"")
list(JOIN _qv_quoted ", " QV_SYSTEM_HANDLER_SCHEMES_CXX)
list(JOIN _qv_quoted ", " _qv_js_items)
set(QV_SYSTEM_HANDLER_SCHEMES_JS "[${_qv_js_items}]")
unset(_qv_quoted)
unset(_qv_js_items)
