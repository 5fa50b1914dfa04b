// The process's standard output as the transcript's one destination: checked before anything
// else is opened, set to hand over every line as it is printed, and checked again at the end,
// so that a transcript that could not be written is never reported as a success. This is the
// program's one place that knows how each system shows a missing descriptor or buffers a line.
#pragma once

// True when the process has a standard output to write to. Else prints on standard error why
// not. Called first, before any file is opened: a descriptor left free would go to the first
// file the program or the runtime opens, and the transcript into that file.
bool standardOutputOpen();

// Makes every line reach the terminal, file or pipe when it is printed, so that a crash, abort
// or kill inside the runtime leaves the lines printed before it. Called before any output.
void deliverEveryLine();

// True when everything printed was written. Else prints one line on standard error saying that
// the output could not be written, and why.
bool standardOutputWritten();
