// SPDX-License-Identifier: MIT
#include "protocols/effects.h"

#include <algorithm>

namespace DotrelLcd {

void Effects::appendLength(qsizetype length)
{
    m_bytes.append(char(length & 0xFF)).append(char(length >> 8));
}

// One more character of the run being made, the common case: no run to open, no length to read.
void Effects::text(quint8 byte)
{
    if (m_openText >= 0 && m_openLength < kMaxRun) {
        m_bytes.append(char(byte));
        ++m_openLength;
        m_bytes[m_openText] = char(m_openLength & 0xFF);
        m_bytes[m_openText + 1] = char(m_openLength >> 8);
        return;
    }
    text(QByteArrayView(&byte, 1));
}

// A run goes on as long as nothing else comes between; a long one is cut into several.
void Effects::text(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        if (m_openText < 0 || m_openLength == kMaxRun) {
            m_bytes.append(char(kTextTag));
            m_openText = m_bytes.size();
            m_openLength = 0;
            appendLength(0);
        }
        const qsizetype taken = std::min(bytes.size(), kMaxRun - m_openLength);
        m_bytes.append(bytes.first(taken));
        m_openLength += taken;
        m_bytes[m_openText] = char(m_openLength & 0xFF);
        m_bytes[m_openText + 1] = char(m_openLength >> 8);
        bytes = bytes.sliced(taken);
    }
}

void Effects::command(quint8 code, QByteArrayView arguments)
{
    m_openText = -1;
    m_bytes.append(char(kCommandTag)).append(char(code));
    const qsizetype length = std::min(arguments.size(), kMaxRun);
    appendLength(length);
    m_bytes.append(arguments.first(length));
}

void Effects::clear()
{
    m_bytes.clear();
    m_openText = -1;
}

Effects &Effects::operator+=(const Effects &other)
{
    if (other.isEmpty())
        return *this;
    if (isEmpty()) {
        *this = other;
        return *this;
    }
    const qsizetype offset = m_bytes.size();
    m_bytes += other.m_bytes;
    m_openText = other.m_openText < 0 ? -1 : offset + other.m_openText;
    m_openLength = other.m_openLength;
    return *this;
}

} // namespace DotrelLcd
