/*
 * Builds the network limits from their defaults, letting environment variables replace some of
 * them. Override reads one variable as a decimal number and keeps the default unless the whole
 * text parses and is above zero.
 */
#include "net/limits.h"

#include <cstdlib>

namespace kestrel::net {

namespace {

template <typename T>
void Override(const char* name, T& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // For example, "250" sets 250, while "250ms", "0" or an empty text leave the default.
    if (end != nullptr && *end == '\0' && v > 0) value = static_cast<T>(v);
}

}  // namespace

NetLimits NetLimits::FromEnvironment() {
    NetLimits l;
    Override("KESTREL_TARN_MAX_TEXT", l.maxText);
    Override("KESTREL_TARN_MAX_CONNECTIONS", l.maxConnections);
    Override("KESTREL_TARN_MAX_SESSIONS", l.maxSessions);
    Override("KESTREL_TARN_MAX_MEMBERS", l.maxMembers);
    Override("KESTREL_TARN_MAX_QUEUED", l.maxQueuedOutput);
    Override("KESTREL_TARN_HANDSHAKE_MS", l.handshakeTimeoutMs);
    Override("KESTREL_TARN_PARTIAL_MS", l.partialTimeoutMs);
    Override("KESTREL_TARN_MAX_RATE", l.maxMessagesPerSecond);
    return l;
}

}  // namespace kestrel::net
