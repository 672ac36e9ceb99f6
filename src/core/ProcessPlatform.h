#pragma once

#include <QtGlobal>

// The few things the program asks of the operating system about its own process and others that Qt has no
// word for. The platform's calls stay in this one file.

// A core dump of this process would hold the database key and decrypted letters in a file anyone with access
// to the dump folder reads: the process is made one that the system never dumps. True when it took effect
// (or there is nothing to turn off).
bool DisableCoreDumps();

// A process with this id runs on this machine (whoever owns it).
bool ProcessExists(qint64 pid);
