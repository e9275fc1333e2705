#pragma once

#include <QString>

// The file steps that an update takes in a program's folder, through the
// machine's paths, which refuse them as Windows does where the user may not
// write (Program Files without elevation, with 5). Paths are the host's.
// Each raises AppError with a French message.
namespace folder_steps {

// Copies `from` to `to`, making its folders, then hashes the copy where it
// now lies: it must match `expectedDigest`, the digest taken when the file
// was unpacked, so a file changed in between never stays unnoticed. The copy
// is flushed to disk before this returns; on any failure it is removed.
void copyChecked(const QString& from, const QString& to, const QString& expectedDigest,
                 const QString& shown);

// Renames a file or a folder within its volume, making the folders above
// `to`: a running program may be moved, never overwritten.
void move(const QString& from, const QString& to);

// Removes a file, or a folder with all it holds; nothing there is no failure.
void remove(const QString& path);

// Removes a folder that holds nothing; false when it holds something or may
// not be removed.
bool removeIfEmpty(const QString& folder);

} // namespace folder_steps
