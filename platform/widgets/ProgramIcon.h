#pragma once
// The program's icon, drawn at run time: a closed book. The workbench's
// windows and every book's window carry it.
#include <QIcon>

QIcon programIcon();
