// libFuzzer target: the serial HD44780 adapters of dotrel-lcd's serial line (see serialfuzz.h);
// the first byte picks the adapter.
#include "hd44780serial.h"
#include "serialfuzz.h"

namespace {

Hd44780Serial::Adapter adapter = Hd44780Serial::Adapter::PicAnLcd;

struct Adapted : Hd44780Serial
{
    Adapted(uDotrel::THD44780 *controller, int, int) : Hd44780Serial(adapter, controller) {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    SerialFuzz::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    adapter = Hd44780Serial::Adapter(data[0] % (int(Hd44780Serial::Adapter::Ezio) + 1));
    SerialFuzz::run<Adapted>(data + 1, size - 1,
                             [](QByteArrayView, const QByteArray &answer, SerialFuzz::ModuleSize) {
                                 SerialFuzz::check(adapter == Hd44780Serial::Adapter::Ezio
                                                       || answer.isEmpty(),
                                                   "an adapter without a keypad answered");
                             });
    return 0;
}
