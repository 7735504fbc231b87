#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace framelog {

// A certificate's SHA-256 fingerprint as users compare it with what their
// camera shows: 32 bytes as upper-case hex pairs joined by ':'.
QString fingerprintText(const QByteArray &sha256);

// A fingerprint as a user may write it: hex pairs with or without ':' or
// spaces, any letter case, an optional "sha256:" or "SHA256/" in front.
// Nothing when it is not 32 bytes of hex.
std::optional<QByteArray> parseFingerprint(const QString &text);

// An address as it may be shown: a password written into it is left out,
// the user name stays ("http://cam:secret@host/" shows as
// "http://cam@host/"). Text that is not an address with a password comes
// back as it is.
QString withoutPassword(const QString &address);
QString withoutPassword(const QUrl &url);

} // namespace framelog
