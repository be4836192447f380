// Which downloads of the main window are saved, and under what name. Only the portal asks for
// files; anything else that starts a download there (a third party's frame inside a portal page,
// a sign-in or video page) is refused, and a portal file is saved under a name that can neither
// reach outside the download folder nor be run by opening it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace qv {

enum class DownloadDecision { Save, Cancel };

// `url` is what is downloaded; `initiator` is the document that asked for it as the engine
// reports it (its URL, or its origin alone under its referrer policy), absent when the engine
// does not say. Saved are:
//  - a portal URL (same origin as `portal`) asked for by a portal document: the bridge's hidden
//    frame for "/api/" links, the portal page's own `download` links, a portal page moving to a
//    file;
//  - a blob: URL the portal made (its origin is the portal's), unless a document of another
//    origin is named as asking for it.
// Cancelled is everything else, and so every download whose initiator is unknown, other than a
// portal blob: a document that sends no referrer cannot be told from a third party's. data:
// URLs carry no origin and the engine names no initiator for them, so they are always cancelled.
DownloadDecision decide_download(const Url& url, const std::optional<Url>& initiator,
                                 const Url& portal);

// The file name a download is saved under, from the name the server or the page suggested:
//  - only what follows the last "/" or "\": no folder of the page's choosing;
//  - control characters (C0, DEL, C1), the invisible characters that reorder or hide text
//    (bidirectional marks, embeddings, overrides and isolates; zero-width characters) and the
//    characters Windows refuses in names (<>:"|?*) become "_"; ill-formed UTF-8 bytes too;
//  - no dots or spaces at either end: a leading dot hides a file, trailing ones (which Windows
//    drops) hide its real suffix;
//  - a name Windows reserves for a device (CON, NUL, COM1, ... with any suffix) gets "_" in front;
//  - empty: "download";
//  - a last suffix whose file the desktop would run, install or hand to an interpreter when
//    opened (kRunnableSuffixes in downloads.cpp says which and why) gets ".txt" appended: a
//    suffix every desktop maps to plain text by name alone, so no content sniffing can make the
//    file anything else;
//  - cut to at most 200 bytes in all, on a character boundary, keeping the last suffix (and the
//    ".txt" after it), with no dot or space left at the end and no runnable suffix brought there.
// A safe name is its own safe name.
std::string safe_download_file_name(std::string_view suggested);

}  // namespace qv
