#pragma once

#include <QString>

// Loads Qt's own German texts (file and colour dialogs, standard buttons, context menus of text fields)
// from `directory` (Qt's translations folder when empty) and installs them on the application. Without
// the file the dialogs stay English, quietly: the program works all the same. Returns whether they were
// loaded; once they are, a further call changes nothing.
bool installQtTranslation(const QString& directory = {});
