// SPDX-License-Identifier: MIT
#ifndef OUTPUTFILE_H
#define OUTPUTFILE_H

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Writing a file a user named without harming what already lies at that name: dotrel-render's
// pictures and dotrel-lcd's dumps.
//
// - A regular file, or a name not taken yet, is replaced whole: a reader sees the old file or the
//   new one, never half of one.
// - A FIFO, a character device or "-" (standard output) is a stream: written in place, never
//   replaced.
// - A symbolic link, a directory, a regular file with more than one hard link (replacing it
//   would cut this name off from the others, writing in place would change them all), or
//   anything else is refused.
namespace OutputFile {

enum class Kind {
    File,   // replaced whole
    Stream, // written in place
};

struct Target
{
    Kind kind = Kind::File;
    QString error; // why the name must not be written, naming it; empty if it may
};

// What writing \a path would do, looked at without following a link at that name.
Target inspect(const QString &path);

enum class ReaderWait {
    Wait,     // a FIFO with no reader yet: wait for one, as a shell's redirection does
    DontWait, // fail at once instead, for a program that must not stall
};

// Writes \a data to \a path; false with the reason (naming the path) in \a error otherwise.
bool write(const QString &path, const QByteArray &data, QString *error,
           ReaderWait wait = ReaderWait::Wait);

// A file being written as things happen, such as a recording.
struct Stream
{
    int fd = -1; // -1 if it could not be opened
    QString path;
    // A regular file is written under this name beside path until commit() puts it there;
    // empty for a FIFO, a device or standard output, which are written in place.
    QByteArray temporary;
};

// Opens \a path for writes that go on: a regular file, or a name not taken yet, is made afresh
// beside it, and an old file there stays untouched until commit(); a FIFO or a device is
// written in place, and "-" is standard output. Refused as write() refuses: fd is -1 and the
// reason (naming the path) is in \a error.
Stream openForStreaming(const QString &path, QString *error);
// Puts a new file in place of what is at its path, if that may still be replaced; nothing to
// do for a stream. False with the reason in \a error; the new file then stays for discard().
bool commit(Stream &stream, QString *error);
// Removes a new file that was never put in place; the descriptor is the caller's to close.
void discard(Stream &stream);

// Writes all of \a data to \a fd; a reader that went away is an error (errno), not a signal.
bool writeAll(int fd, const QByteArray &data);

} // namespace OutputFile

#endif // OUTPUTFILE_H
