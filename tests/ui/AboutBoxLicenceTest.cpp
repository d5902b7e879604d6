// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/About_Unit.h"

#include "text/ProgramLicence.h"

#include <QFontMetrics>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

// Searches every descendant of the box by object name and gives null when no label has that name;
// the tests that call text() on the result straight away rely on the label being there.
QLabel* Label(const TAboutBox& box, const char* name)
{
    return box.findChild<QLabel*>(QLatin1String(name));
}

TEST(AboutBox, NamesTheLicenceBesideItsOwnTexts)
{
    TAboutBox box;
    const QLabel* licence = Label(box, "Licence");
    ASSERT_NE(licence, nullptr);
    EXPECT_TRUE(licence->text().contains(QStringLiteral("GNU GPL 3 или новее"))) << licence->text().toStdString();
    EXPECT_TRUE(licence->toolTip().startsWith(QLatin1String(kLicenceSpdx))) << licence->toolTip().toStdString();
    // The box's own texts stay as they are, the empty label empty.
    EXPECT_EQ(Label(box, "ProductName")->text(), QStringLiteral("ModBus клиент"));
    EXPECT_EQ(Label(box, "Version")->text(), QStringLiteral("Version 2.0"));
    EXPECT_EQ(Label(box, "Copyright")->text(), QString());
    EXPECT_EQ(Label(box, "Comments")->text(),
        QStringLiteral("Эта программа позволяет считывать данные с приборов фирмы МИРАТ"));
    // The box keeps its 297 by 209 size with the licence line in it.
    EXPECT_EQ(box.size(), QSize(297, 209));
}

TEST(AboutBox, LicenceLineFitsItsPlaceAndCoversNoOtherControl)
{
    TAboutBox box;
    const QLabel* licence = Label(box, "Licence");
    ASSERT_NE(licence, nullptr);
    const QRect place = licence->geometry();
    // The whole text, in the label's own font, must fit the label's width, and one line's height
    // must fit its height, so nothing is cut off.
    EXPECT_LE(licence->fontMetrics().horizontalAdvance(licence->text()), place.width());
    EXPECT_LE(licence->fontMetrics().height(), place.height());
    // geometry() is in the parent's coordinates and rect() starts at 0,0, so this holds only when
    // the label lies wholly inside its parent.
    EXPECT_TRUE(licence->parentWidget()->rect().contains(place));
    for (const char* other : { "ProgramIcon", "ProductName", "Version", "Copyright", "Comments" }) {
        const QLabel* label = Label(box, other);
        ASSERT_NE(label, nullptr) << other;
        EXPECT_FALSE(label->geometry().intersects(place)) << other;
    }
}

} // namespace
