// The locale the program's interface speaks in.
#pragma once

#include <QLocale>

// Russian whatever the machine's locale says: month and day names, the toolkit's own texts.
inline QLocale InterfaceLocale() { return QLocale(QLocale::Russian, QLocale::Russia); }
