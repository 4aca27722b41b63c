/*
 * Holds the main window's view pointer and reports whether its general connection is open.
 */
#include "core/MainView.h"

#include "db/SqlConnection.h"

TMainView* MainView = nullptr;

// False when no main window is set or it has no general connection.
bool GeneralConnectionUp() { return MainView && MainView->SQLConnection1 && MainView->SQLConnection1->Connected(); }
