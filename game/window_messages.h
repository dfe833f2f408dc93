// The application's window messages: the launcher's controls before the
// game starts, the form's keys and the window's close while it runs, and the
// close requested by a signal.
#pragma once

#include <csignal>

// The application's message processing while the main loop runs: keys to
// FormKeyDown, the window's close to FormClose.
void GU_ProcessMessages();
// Shows the exception being handled (inside a catch) the way the
// application shows every escaped exception: its text in a message.
void GU_ShowException();
// Closes the form: its FormClose runs and the application ends.
void GU_CloseForm();
// Set with the machine's stop request by the program's SIGTERM and SIGINT
// handlers. GU_TakeCloseRequest, called by the message processing and by
// each main-loop pass, takes it: the machine's stop is taken back (the quit
// path runs scripts) and the form is closed as the window's close does.
extern volatile std::sig_atomic_t GU_CloseRequested;
void GU_TakeCloseRequest();
// True once the form has been closed.
extern bool GU_FormClosed;
// The application: shows the launcher and handles its messages until the
// form is closed (the game runs inside the click on "Start!").
void GU_RunApplication();
// "Start!" was clicked: the window shows the game view.
extern bool GU_Started;
