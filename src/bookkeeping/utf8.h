#pragma once

#include <QByteArrayView>

namespace bookkeeping {

// Whether bytes are UTF-8 that decodes without replacement: no stray or missing continuation
// byte, no overlong form, no surrogate, nothing past U+10FFFF. A zero byte is valid UTF-8; callers
// that refuse it say so themselves.
inline bool valid_utf8(QByteArrayView bytes) {
    return bytes.isValidUtf8();
}

}  // namespace bookkeeping
