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

// Opens \a path for writes that go on, such as a recording: a regular file, or a name not taken
// yet, is made afresh beside it and renamed into place before anything is written (the old file
// goes at once); a FIFO or a device is written in place, and "-" is standard output. Refused as
// write() refuses. The descriptor, or -1 with the reason (naming the path) in \a error.
int openForStreaming(const QString &path, QString *error);

// Writes all of \a data to \a fd; a reader that went away is an error (errno), not a signal.
bool writeAll(int fd, const QByteArray &data);

} // namespace OutputFile

#endif // OUTPUTFILE_H
