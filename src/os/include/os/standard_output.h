// The process's standard output as the transcript's one destination: checked before anything
// else is opened, handed every line as it is printed, and checked again at the end, so that a
// transcript that could not be written is never reported as a success. Together with the
// regular-file open beside it, this is the program's one place that knows how each system
// shows a missing descriptor or buffers a line.
#pragma once

#include <cstdio>

// True when the process has a standard output to write to. Else prints on standard error why
// not. Called first, before any file is opened: a descriptor left free would go to the first
// file the program or the runtime opens, and the transcript into that file.
bool standardOutputOpen();

// Makes every line printed through printOutput reach the terminal, file or pipe when it is
// printed, in one write, so that a crash, abort or kill inside the runtime leaves the lines
// printed before it. Called before any output.
void deliverEveryLine();

// printf onto standard output, and what the program prints goes through nothing else: a call
// whose format holds a line end hands everything printed so far to the system before it
// returns. The Microsoft runtime cannot line-buffer a stream (it buffers it fully), so the
// lines are delivered here, the same way on every system.
#if defined(__MINGW_PRINTF_FORMAT)
__attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)))
#elif defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
void printOutput(const char* format, ...);

// True when everything printed was written. Else prints one line on standard error saying that
// the output could not be written, and why.
bool standardOutputWritten();
