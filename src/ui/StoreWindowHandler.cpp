// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"
#include "ui/StoreWindow.h"

StoreWindow* TForm1::storeWindow() const
{
    return storeWindow_;
}

void TForm1::StoreWindowClick()
{
    // Made on the first click and kept, so later clicks show the same window.
    if (!storeWindow_) storeWindow_ = new StoreWindow(this);
    storeWindow_->setExportDirectory(reportsDirectory());
    // Passed on every click, but the store is opened again only when this text differs from the
    // last one.
    storeWindow_->setStoreLocation(ProgramSettings_.storeLocation);
    storeWindow_->show();
    storeWindow_->raise();
    storeWindow_->activateWindow();
}
