/*
 * Checks that a block of bytes holds a complete serialized value tree before anything is built
 * from it. One scanner moves a shared read position through the type name, the properties and the
 * children, calling itself for each child tree. Array values get a second scanner that is confined
 * to the array's own bytes. The first failed step ends the whole scan with false, so the position
 * has no meaning after a failure.
 */
#include "processor/services/StateStream.h"

namespace dvk::state
{
    namespace
    {
        /** Walks the stream form without building anything; every step either consumes at
            least one byte or fails, so a scan ends after at most numBytes steps. */
        class Scanner
        {
        public:
            // The bytes are borrowed and must outlive the scanner. The end is an index into them,
            // and the position never passes it.
            Scanner (const juce::uint8* d, size_t n) noexcept : data (d), end (n) {}

            bool tree (int depth) noexcept
            {
                // The root has depth 0 and depth 32 is still accepted. The limit also bounds the
                // recursion, and with it the stack.
                if (depth > maxTreeNesting || ! nonEmptyString())
                    return false;

                int numProperties = 0;
                if (! count (numProperties))
                    return false;

                for (int i = 0; i < numProperties; ++i)
                    if (! nonEmptyString() || ! value (depth))
                        return false;

                int numChildren = 0;
                if (! count (numChildren))
                    return false;

                // A huge count costs nothing by itself: the loop stops at the first child for
                // which the bytes run out.
                for (int i = 0; i < numChildren; ++i)
                    if (! tree (depth + 1))
                        return false;

                return true;
            }

        private:
            bool byte (juce::uint8& b) noexcept
            {
                if (pos >= end)
                    return false;
                b = data[pos++];
                return true;
            }

            /** A compressed int that is not negative. */
            bool count (int& result) noexcept
            {
                // The first byte tells how many bytes follow, lowest first, and its top bit marks
                // a negative number. The bytes 2, 44, 1 give 44 + 1 * 256 = 300.
                juce::uint8 sizeByte = 0;
                if (! byte (sizeByte))
                    return false;

                if (sizeByte == 0)
                {
                    result = 0;
                    return true;
                }

                const int numBytes = sizeByte & 0x7f;
                if (numBytes > 4 || (sizeByte & 0x80) != 0 || end - pos < (size_t) numBytes)
                    return false;

                juce::uint32 v = 0;
                for (int i = 0; i < numBytes; ++i)
                    v |= (juce::uint32) data[pos++] << (8 * i);

                // A larger value would turn negative in the conversion to int.
                if (v > 0x7fffffffu)
                    return false;

                result = (int) v;
                return true;
            }

            bool nonEmptyString() noexcept
            {
                const auto start = pos;
                while (pos < end)
                    if (data[pos++] == 0)
                        return pos - start > 1;
                return false;
            }

            /** One property value: its byte count, a type marker and its bytes. */
            bool value (int depth) noexcept
            {
                int numBytes = 0;
                if (! count (numBytes))
                    return false;
                if (numBytes == 0)
                    return true;    // a void value
                if ((size_t) numBytes > end - pos)
                    return false;

                const auto valueEnd = pos + (size_t) numBytes;
                // The marker belongs to the byte count, so an int value has a count of 5 and a
                // payload of 4.
                const auto marker = data[pos++];
                const auto payload = (size_t) numBytes - 1;

                switch (marker)
                {
                    case 1:  return payload == 4 && skip (payload);   // int
                    case 2:
                    case 3:
                    case 9:  return payload == 0;                     // true, false, undefined
                    case 4:
                    case 6:  return payload == 8 && skip (payload);   // double, int64
                    case 7:                                           // array
                    {
                        // Elements are scanned one level deeper, so an array at the limit is
                        // refused even when it is empty.
                        if (depth >= maxTreeNesting)
                            return false;

                        // Both scanners index the same data, so positions can be passed between
                        // them. The nearer end stops an element from reaching into the next
                        // property.
                        Scanner inner (data, valueEnd);
                        inner.pos = pos;
                        int numElements = 0;
                        if (! inner.count (numElements))
                            return false;
                        for (int i = 0; i < numElements; ++i)
                            if (! inner.value (depth + 1))
                                return false;
                        // Bytes left over after the last element mean that the count and the
                        // length disagree.
                        if (inner.pos != valueEnd)
                            return false;
                        pos = valueEnd;
                        return true;
                    }
                    default: return skip (payload);                   // string, binary, unknown
                }
            }

            bool skip (size_t n) noexcept
            {
                // Comparing with the remainder avoids a sum of position and length that could wrap
                // around.
                if (end - pos < n)
                    return false;
                pos += n;
                return true;
            }

            const juce::uint8* data;
            size_t end;
            size_t pos = 0;
        };
    }

    bool isWellFormedTreeStream (const void* data, size_t numBytes)
    {
        if (data == nullptr || numBytes == 0)
            return false;

        Scanner scanner (static_cast<const juce::uint8*> (data), numBytes);
        return scanner.tree (0);
    }
}
