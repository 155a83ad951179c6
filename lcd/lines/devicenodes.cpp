// SPDX-License-Identifier: MIT
// GLib's headers name struct fields "signals", which Qt's keyword would replace: they come first.
#include <umockdev.h>

#include "lines/devicenodes.h"

#include "lines/gpiopins.h"
#include "lines/i2cbus.h"
#include "lines/i2cfastpath.h"
#include "lines/i2cfastring.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <linux/i2c-dev.h>
#include <linux/i2c.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <mutex>

namespace DotrelLcd {

namespace {

// A reference to one of umockdev's objects, dropped on whichever thread lets go of it last.
using Ref = std::shared_ptr<void>;

Ref hold(gpointer object)
{
    return Ref(object ? g_object_ref(object) : nullptr, [](void *held) {
        if (held)
            g_object_unref(held);
    });
}

UMockdevIoctlData *data(const Ref &ref)
{
    return static_cast<UMockdevIoctlData *>(ref.get());
}

// The caller's memory behind the pointer at \a offset of \a parent, copied here; null if the
// pointer is null or cannot be read.
Ref resolve(UMockdevIoctlData *parent, size_t offset, size_t length)
{
    if (!parent || length == 0 || offset + sizeof(void *) > size_t(parent->data_len))
        return nullptr;
    GError *error = nullptr;
    UMockdevIoctlData *child = umockdev_ioctl_data_resolve(parent, offset, length, &error);
    if (error)
        g_error_free(error);
    // resolve() hands over a reference of its own.
    return Ref(child, [](void *held) {
        if (held)
            g_object_unref(held);
    });
}

gboolean answer(UMockdevIoctlClient *client, long result, int error)
{
    umockdev_ioctl_client_complete(client, result, error);
    return TRUE;
}

// What an open file of the node remembers, as i2c-dev's client does.
constexpr char kAddressKey[] = "dotrel-i2c-address";
constexpr char kTenBitKey[] = "dotrel-i2c-tenbit";

quint16 addressOf(UMockdevIoctlClient *client)
{
    return quint16(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(client), kAddressKey)));
}

bool tenBitOf(UMockdevIoctlClient *client)
{
    return g_object_get_data(G_OBJECT(client), kTenBitKey) != nullptr;
}

} // namespace

// One node and the bus behind it. Its handlers run on umockdev's thread.
struct DeviceNodes::Node
{
    QPointer<I2cBus> bus; // or
    QPointer<GpioPins> gpio;
    // The addresses where a backpack answers, known before the program starts: umockdev's
    // thread reads them without asking the bus's.
    std::array<bool, 128> answering{};
    // The program's time on the bus, which counts the pauses the fast path skipped; set before
    // the program starts.
    std::function<qint64()> clock = &I2cBus::now;
    UMockdevIoctlBase *handler = nullptr;
    // Every file of the node the program opened, so that the test bed goes only once umockdev
    // has seen each of them closed.
    std::mutex mutex;
    std::vector<Ref> clients;

    bool anyOpen()
    {
        const std::lock_guard lock(mutex);
        return std::any_of(clients.begin(), clients.end(), [](const Ref &client) {
            return umockdev_ioctl_client_get_connected(
                static_cast<UMockdevIoctlClient *>(client.get()));
        });
    }

    // A decoded call: its messages cross to the bus's thread; \a finish, given what was read,
    // fills the caller's memory and gives the call's result.
    //
    // A call that only writes, to addresses that answer, is answered at once: nothing it gives
    // back depends on the chip, so the caller need not wait for the module's thread. Its
    // messages still reach the chips in order, stamped with the time the caller made them; a
    // later call that reads crosses behind them, so it sees every earlier write applied.
    void transfer(UMockdevIoctlClient *client, QList<I2cMessage> messages,
                  std::function<long(const QList<I2cMessage> &)> finish)
    {
        const qint64 issued = I2cBus::now();
        const qint64 time = clock();
        const bool writeOnly = std::all_of(messages.cbegin(), messages.cend(),
                                           [this](const I2cMessage &message) {
                                               return !message.read && !message.tenBit
                                                      && message.address < answering.size()
                                                      && answering[message.address];
                                           });
        if (writeOnly) {
            const long result = finish(messages);
            if (I2cBus::transferLater(bus, {I2cTransfer{std::move(messages), time, issued}}))
                umockdev_ioctl_client_complete(client, result, 0);
            else
                umockdev_ioctl_client_complete(client, -1, EIO);
            return;
        }
        const Ref caller = hold(client);
        const bool posted = QMetaObject::invokeMethod(
            bus.data(),
            [bus = bus, caller, messages = std::move(messages), finish = std::move(finish),
             time, issued]() mutable {
                auto *client = static_cast<UMockdevIoctlClient *>(caller.get());
                const int error = bus ? bus->transfer(messages, time, issued) : EREMOTEIO;
                if (error != 0)
                    umockdev_ioctl_client_complete(client, -1, error);
                else
                    umockdev_ioctl_client_complete(client, finish(messages), 0);
            },
            Qt::QueuedConnection);
        if (!posted)
            umockdev_ioctl_client_complete(client, -1, EIO);
    }

    gboolean ioctl(UMockdevIoctlClient *client)
    {
        if (!bus)
            return answer(client, -1, ENOTTY);
        const gulong request = umockdev_ioctl_client_get_request(client);
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        gulong value = 0;
        std::memcpy(&value, arg->data, std::min(sizeof value, size_t(arg->data_len)));
        switch (request) {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE:
            if (value > 0x3ff || (value > 0x7f && !tenBitOf(client)))
                return answer(client, -1, EINVAL);
            g_object_set_data(G_OBJECT(client), kAddressKey, GUINT_TO_POINTER(guint(value)));
            return answer(client, 0, 0);
        case I2C_TENBIT:
            g_object_set_data(G_OBJECT(client), kTenBitKey, GUINT_TO_POINTER(value != 0));
            return answer(client, 0, 0);
        case I2C_PEC:
        case I2C_RETRIES:
        case I2C_TIMEOUT:
            return answer(client, 0, 0);
        case I2C_FUNCS: {
            const Ref functions = resolve(arg, 0, sizeof(unsigned long));
            if (!functions)
                return answer(client, -1, EFAULT);
            std::memcpy(data(functions)->data, &I2cBus::Functionality, sizeof(unsigned long));
            return answer(client, 0, 0);
        }
        case I2C_RDWR:
            return readWrite(client, arg);
        case I2C_SMBUS:
            return smbus(client, arg);
        default:
            return answer(client, -1, ENOTTY);
        }
    }

    gboolean readWrite(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
    {
        const Ref call = resolve(arg, 0, sizeof(i2c_rdwr_ioctl_data));
        if (!call)
            return answer(client, -1, EFAULT);
        i2c_rdwr_ioctl_data header;
        std::memcpy(&header, data(call)->data, sizeof header);
        if (header.nmsgs == 0 || header.nmsgs > I2cBus::MaxMessages)
            return answer(client, -1, EINVAL);
        const Ref list = resolve(data(call), offsetof(i2c_rdwr_ioctl_data, msgs),
                                 header.nmsgs * sizeof(i2c_msg));
        if (!list)
            return answer(client, -1, EFAULT);
        QList<I2cMessage> messages;
        QList<Ref> buffers;
        for (quint32 i = 0; i < header.nmsgs; ++i) {
            i2c_msg message;
            std::memcpy(&message, data(list)->data + i * sizeof(i2c_msg), sizeof message);
            if (message.len > I2cBus::MaxMessageBytes)
                return answer(client, -1, EINVAL);
            if (message.flags & I2C_M_RECV_LEN)
                return answer(client, -1, EOPNOTSUPP);
            Ref buffer;
            if (message.len > 0) {
                buffer = resolve(data(list), i * sizeof(i2c_msg) + offsetof(i2c_msg, buf),
                                 message.len);
                if (!buffer)
                    return answer(client, -1, EFAULT);
            }
            I2cMessage decoded;
            decoded.address = message.addr;
            decoded.read = message.flags & I2C_M_RD;
            decoded.tenBit = message.flags & I2C_M_TEN;
            decoded.length = message.len;
            if (!decoded.read && buffer)
                decoded.bytes = QByteArray(reinterpret_cast<const char *>(data(buffer)->data),
                                           message.len);
            messages.append(decoded);
            buffers.append(buffer);
        }
        const long count = long(header.nmsgs);
        transfer(client, std::move(messages), [buffers, count](const QList<I2cMessage> &done) {
            for (qsizetype i = 0; i < done.size(); ++i) {
                if (done.at(i).read && buffers.at(i))
                    std::memcpy(data(buffers.at(i))->data, done.at(i).bytes.constData(),
                                std::min<size_t>(done.at(i).bytes.size(),
                                                 data(buffers.at(i))->data_len));
            }
            return count;
        });
        return TRUE;
    }

    gboolean smbus(UMockdevIoctlClient *client, UMockdevIoctlData *arg)
    {
        const Ref call = resolve(arg, 0, sizeof(i2c_smbus_ioctl_data));
        if (!call)
            return answer(client, -1, EFAULT);
        i2c_smbus_ioctl_data header;
        std::memcpy(&header, data(call)->data, sizeof header);
        const int bytes = Smbus::dataBytes(header.read_write, header.size);
        if (bytes < 0)
            return answer(client, -1, EINVAL);
        Ref block;
        QByteArray given;
        if (bytes > 0) {
            block = resolve(data(call), offsetof(i2c_smbus_ioctl_data, data), size_t(bytes));
            if (!block)
                return answer(client, -1, EINVAL);
            given = QByteArray(reinterpret_cast<const char *>(data(block)->data), bytes);
        }
        std::variant<QList<I2cMessage>, int> decoded =
            Smbus::messages(addressOf(client), header.read_write, header.command, header.size,
                            given);
        if (const int *error = std::get_if<int>(&decoded))
            return answer(client, -1, *error);
        if (tenBitOf(client)) {
            for (I2cMessage &message : std::get<QList<I2cMessage>>(decoded))
                message.tenBit = true;
        }
        const quint32 size = header.size;
        transfer(client, std::get<QList<I2cMessage>>(std::move(decoded)),
                 [block, given, size](const QList<I2cMessage> &done) {
                     if (block) {
                         const QByteArray result = Smbus::result(size, done, given);
                         std::memcpy(data(block)->data, result.constData(), result.size());
                     }
                     return 0L;
                 });
        return TRUE;
    }

    // The pins' node: a write sets pins (pairs of pin and level), a read gives their levels.
    gboolean pins(UMockdevIoctlClient *client, bool read)
    {
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        const int count = std::min(arg->data_len, 4096);
        const QByteArray written =
            read ? QByteArray() : QByteArray(reinterpret_cast<const char *>(arg->data), count);
        const Ref caller = hold(client);
        const Ref buffer = hold(arg);
        const bool posted = QMetaObject::invokeMethod(
            gpio.data(),
            [gpio = gpio, caller, buffer, written, count, read] {
                auto *client = static_cast<UMockdevIoctlClient *>(caller.get());
                if (!gpio) {
                    umockdev_ioctl_client_complete(client, -1, EIO);
                    return;
                }
                long result = count;
                if (read) {
                    const QByteArray levels = gpio->levels().left(count);
                    std::memcpy(data(buffer)->data, levels.constData(), levels.size());
                    result = levels.size();
                } else {
                    gpio->set(written);
                }
                umockdev_ioctl_client_complete(client, result, 0);
            },
            Qt::QueuedConnection);
        if (!posted)
            umockdev_ioctl_client_complete(client, -1, EIO);
        return TRUE;
    }

    // read() and write() after I2C_SLAVE: one message each, as much as i2c-dev takes at once.
    gboolean readOrWrite(UMockdevIoctlClient *client, bool read)
    {
        if (!bus)
            return pins(client, read);
        UMockdevIoctlData *arg = umockdev_ioctl_client_get_arg(client);
        const int count = std::min(arg->data_len, I2cBus::MaxMessageBytes);
        I2cMessage message;
        message.address = addressOf(client);
        message.tenBit = tenBitOf(client);
        message.read = read;
        message.length = count;
        if (!read)
            message.bytes = QByteArray(reinterpret_cast<const char *>(arg->data), count);
        const Ref buffer = hold(arg);
        transfer(client, {message}, [buffer, count](const QList<I2cMessage> &done) {
            const QByteArray &bytes = done.constFirst().bytes;
            if (done.constFirst().read)
                std::memcpy(data(buffer)->data, bytes.constData(), bytes.size());
            return long(count);
        });
        return TRUE;
    }
};

struct DeviceNodes::Private
{
    UMockdevTestbed *testbed = nullptr;
    std::vector<std::unique_ptr<Node>> nodes;
    std::unique_ptr<I2cFastPath> fastPath;
    QString fastPathLibrary;
};

namespace {

// libdotrel-i2c-fastpath: installed in dotrel-lcd's own directory of libraries, or in the build
// tree for a program that runs where it was built. Empty if neither is there, or if its path
// cannot go into LD_PRELOAD, which splits at spaces and colons.
QString fastPathLibrary()
{
    QString path = QCoreApplication::applicationDirPath()
                   + QStringLiteral("/../" DOTREL_LCD_FASTPATH_INSTALLED);
    if (!QFileInfo::exists(path))
        path = QStringLiteral(DOTREL_LCD_FASTPATH_BUILT);
    if (!QFileInfo::exists(path) || path.contains(QLatin1Char(' '))
        || path.contains(QLatin1Char(':')))
        return QString();
    return QFileInfo(path).canonicalFilePath();
}

void onConnected(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer node)
{
    auto *self = static_cast<DeviceNodes::Node *>(node);
    const std::lock_guard lock(self->mutex);
    self->clients.push_back(hold(client));
}

gboolean onIoctl(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer node)
{
    return static_cast<DeviceNodes::Node *>(node)->ioctl(client);
}

gboolean onRead(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer node)
{
    return static_cast<DeviceNodes::Node *>(node)->readOrWrite(client, true);
}

gboolean onWrite(UMockdevIoctlBase *, UMockdevIoctlClient *client, gpointer node)
{
    return static_cast<DeviceNodes::Node *>(node)->readOrWrite(client, false);
}

} // namespace

DeviceNodes::DeviceNodes(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
}

DeviceNodes::~DeviceNodes()
{
    // Before the handlers: its records take the same way to the bus.
    d->fastPath.reset();
    // The program has ended; umockdev notices its files closed on its own thread.
    QDeadlineTimer deadline(1000);
    while (!deadline.hasExpired()
           && std::any_of(d->nodes.begin(), d->nodes.end(),
                          [](const std::unique_ptr<Node> &node) { return node->anyOpen(); }))
        QThread::msleep(5);
    for (const std::unique_ptr<Node> &node : d->nodes) {
        g_signal_handlers_disconnect_by_data(node->handler, node.get());
        g_object_unref(node->handler);
    }
    // Removes the test bed's directory.
    if (d->testbed)
        g_object_unref(d->testbed);
}

bool DeviceNodes::addI2cBus(int number, I2cBus *bus, bool fastPath, bool skipPauses,
                            QString *error)
{
    auto node = std::make_unique<Node>();
    Node *added = node.get();
    node->bus = bus;
    for (size_t address = 0; address < node->answering.size(); ++address)
        node->answering[address] = bus->answers(quint16(address));
    const std::array<bool, 128> answering = node->answering;
    // As the kernel shows an adapter's i2c-dev node: character device 89:N.
    const QByteArray name = "i2c-" + QByteArray::number(number);
    if (!addNode(name, "i2c-dev", "89:" + QByteArray::number(number), std::move(node), error))
        return false;
    d->fastPathLibrary = fastPath ? fastPathLibrary() : QString();
    if (d->fastPathLibrary.isEmpty())
        return true;
    d->fastPath = I2cFastPath::create(
        number, [&answering](int address) { return answering[size_t(address)]; }, skipPauses,
        [bus = QPointer<I2cBus>(bus)](QList<I2cTransfer> transfers) {
            I2cBus::transferLater(bus, std::move(transfers));
        },
        error);
    if (!d->fastPath)
        return false;
    added->clock = d->fastPath->clock();
    return true;
}

int DeviceNodes::inheritedDescriptor() const
{
    return d->fastPath ? d->fastPath->descriptor() : -1;
}

void DeviceNodes::drain()
{
    if (d->fastPath)
        d->fastPath->drain();
}

bool DeviceNodes::addGpio(GpioPins *pins, QString *error)
{
    auto node = std::make_unique<Node>();
    node->gpio = pins;
    return addNode(GpioNode, "misc", "10:240", std::move(node), error);
}

bool DeviceNodes::addNode(const QByteArray &name, const QByteArray &subsystem,
                          const QByteArray &numbers, std::unique_ptr<Node> node, QString *error)
{
    if (!d->testbed)
        d->testbed = umockdev_testbed_new();
    const QByteArray path = "/dev/" + name;
    const QByteArray description = "P: /devices/platform/dotrel-lcd/" + subsystem + "/" + name
                                   + "\nN: " + name + "\nE: SUBSYSTEM=" + subsystem
                                   + "\nE: DEVNAME=" + path + "\nA: dev=" + numbers
                                   + "\nA: name=dotrel-lcd\n";
    GError *failure = nullptr;
    if (!umockdev_testbed_add_from_string(d->testbed, description.constData(), &failure)) {
        *error = QStringLiteral("cannot make %1 in umockdev's test bed: %2")
                     .arg(QString::fromLatin1(path),
                          QString::fromUtf8(failure ? failure->message : "umockdev failed"));
        if (failure)
            g_error_free(failure);
        return false;
    }
    node->handler = umockdev_ioctl_base_new();
    g_signal_connect(node->handler, "client-connected", G_CALLBACK(onConnected), node.get());
    g_signal_connect(node->handler, "handle-ioctl", G_CALLBACK(onIoctl), node.get());
    g_signal_connect(node->handler, "handle-read", G_CALLBACK(onRead), node.get());
    g_signal_connect(node->handler, "handle-write", G_CALLBACK(onWrite), node.get());
    if (!umockdev_testbed_attach_ioctl(d->testbed, path.constData(), node->handler, &failure)) {
        *error = QStringLiteral("cannot answer %1: %2")
                     .arg(QString::fromLatin1(path),
                          QString::fromUtf8(failure ? failure->message : "umockdev failed"));
        if (failure)
            g_error_free(failure);
        g_object_unref(node->handler);
        return false;
    }
    d->nodes.push_back(std::move(node));
    return true;
}

QProcessEnvironment DeviceNodes::environment(QProcessEnvironment base) const
{
    if (!d->testbed)
        return base;
    gchar *root = umockdev_testbed_get_root_dir(d->testbed);
    base.insert(QStringLiteral("UMOCKDEV_DIR"), QString::fromLocal8Bit(root));
    g_free(root);
    // umockdev-run's way in; whatever the program preloads already stays. The fast path goes
    // in front of umockdev, which it hands every call it does not take.
    QString preload = QStringLiteral("libumockdev-preload.so.0");
    base.remove(QStringLiteral(DOTREL_RING_ENV));
    if (d->fastPath) {
        preload = d->fastPathLibrary + QLatin1Char(':') + preload;
        base.insert(QStringLiteral(DOTREL_RING_ENV), QString::number(d->fastPath->descriptor()));
    }
    const QString existing = base.value(QStringLiteral("LD_PRELOAD"));
    if (!existing.isEmpty())
        preload += QLatin1Char(':') + existing;
    base.insert(QStringLiteral("LD_PRELOAD"), preload);
    return base;
}

} // namespace DotrelLcd
