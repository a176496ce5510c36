// Ends the event loop when the process is asked to end (SIGTERM, SIGINT, SIGHUP: a logout,
// kill, Ctrl+C in the terminal), so that the main window goes down in order and the
// archive keeps what the run changed, instead of the process dying with it.
#pragma once

// Installs the handlers for the life of the process; call once the application object
// exists.
void QuitOnTerminationSignals();

// True once such a signal came (its event was handled): loops that run events outside an
// event loop's exec() end early then.
bool TerminationSignalled();
