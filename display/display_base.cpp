/*
 * Builds the abstract display as a plain main window with no state of its own.
 */
#include "display/display_base.h"

Display_base::Display_base(QWidget* parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
}

Display_base::~Display_base() = default;
