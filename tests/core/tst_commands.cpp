#include "core/commands.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QtTest>

#include "core/commandtable.h"
#include "core/passband.h"

// The command vocabulary is data; these tests check what the rest of the
// program relies on in it, whatever the data says: names that can be saved
// and found again, values that the store keeps as they are, rows that hold
// an entry for every value shown, and a menu tree whose choices are entries
// of their command's row.

namespace {

bool hasStoredRange(int command)
{
    const CommandSpec* spec = commandSpec(command);
    return spec && spec->stored;
}

bool insideStoredRange(int command, int value)
{
    const CommandSpec* spec = commandSpec(command);
    return value >= spec->min && value <= spec->max;
}

// A row whose entry 0 reads "ANALOG" steps a number instead of choosing.
bool isAnalogRow(int command)
{
    const LabelEntry* row = labelRow(command);
    return row && qstrcmp(row[0].text, "ANALOG") == 0;
}

// The index of a label inside its command's row, or -1 when it lies outside.
int indexInRow(const LabelEntry* label, int command)
{
    const LabelEntry* row = labelRow(command);
    if (!row || label < row || label >= row + LabelRowSize)
        return -1;
    return static_cast<int>(label - row);
}

QString where(const char* what, int a, int b = -1)
{
    return b < 0 ? QString("%1 %2").arg(what).arg(a) : QString("%1 %2 position %3").arg(what).arg(a).arg(b);
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void namesCanBeSavedAndFoundAgain();
    void storedDefaultsAndSlidersLieInTheirRange();
    void rowsEndCleanly();
    void choiceRowsHoldTheValuesShown();
    void menuChoicesAreEntriesOfTheirCommand();
    void titleEntries();
    void menuTreeStructure();
};

void TestCommands::namesCanBeSavedAndFoundAgain()
{
    // A stored value is found again by its name: every id has one, no two
    // ids share one, and each is written as the command id is.
    const QRegularExpression printable("^[A-Z][A-Z0-9_]*$");
    QSet<QString> seen;
    for (int id = 0; id < CommandCount; ++id) {
        const QString name = QString::fromLatin1(commandName(id));
        QVERIFY2(printable.match(name).hasMatch(), qPrintable(where("id", id)));
        QVERIFY2(!seen.contains(name), qPrintable(name));
        seen.insert(name);
    }
    QCOMPARE(commandName(-1), static_cast<const char*>(nullptr));
    QCOMPARE(commandName(CommandCount), static_cast<const char*>(nullptr));

    QCOMPARE(QString(commandName(TX_RX)), QString("TX_RX"));
    QCOMPARE(QString(commandName(INPUT_FREQ)), QString("INPUT_FREQ"));
    QCOMPARE(QString(commandName(LAST)), QString("LAST"));
    QCOMPARE(QString(commandName(StateCommandCount)), QString("INIT_END"));

    QSet<QString> origins;
    for (int origin = 0; origin < CommandOrigin::Count; ++origin)
        origins.insert(QString::fromLatin1(originName(origin)));
    QCOMPARE(origins.size(), int(CommandOrigin::Count));
    QCOMPARE(QString(originName(CommandOrigin::DisplayKey)), QString("DisplayKey"));
    QCOMPARE(originName(CommandOrigin::Count), static_cast<const char*>(nullptr));
    QCOMPARE(originName(-1), static_cast<const char*>(nullptr));
}

void TestCommands::storedDefaultsAndSlidersLieInTheirRange()
{
    for (int id = 0; id < CommandCount; ++id) {
        const CommandSpec& spec = *commandSpec(id);
        QCOMPARE(spec.stored, isStateCommand(id));
        if (!spec.stored)
            continue;
        QVERIFY2(spec.min <= spec.defaultValue && spec.defaultValue <= spec.max, qPrintable(where("id", id)));
        const SliderBounds& slider = spec.slider;
        if (slider.min == 0 && slider.max == 0)
            continue;
        QVERIFY2(slider.min < slider.max, qPrintable(where("slider of id", id)));
        QVERIFY2(insideStoredRange(id, slider.min) && insideStoredRange(id, slider.max),
            qPrintable(where("slider of id", id)));
        QVERIFY2(slider.min <= slider.start && slider.start <= slider.max, qPrintable(where("slider of id", id)));
    }
    QCOMPARE(commandDefault(TX_FREQ), commandDefault(RX_FREQ));
    QCOMPARE(commandDefault(RX_FREQ), StartFrequency);
}

void TestCommands::rowsEndCleanly()
{
    for (int id = 0; id < LabelTableRows; ++id) {
        const LabelEntry* row = labelRow(id);
        QVERIFY(row);
        const int length = labelRowLength(id);
        for (int k = 0; k < LabelRowSize; ++k) {
            QVERIFY2(row[k].text[sizeof row[k].text - 1] == '\0', qPrintable(where("row", id, k)));
            // Nothing hides behind the end of a row, except an "ANALOG"
            // row's second bound, which has no text.
            if (k > length)
                QVERIFY2(row[k].text[0] == '\0', qPrintable(where("row", id, k)));
        }
    }
    QVERIFY(!labelRow(LAST));
    QVERIFY(!labelRow(-1));
    QCOMPARE(labelRowLength(LAST), 0);
}

void TestCommands::choiceRowsHoldTheValuesShown()
{
    for (int id = 0; id < LabelTableRows; ++id) {
        const LabelEntry* row = labelRow(id);
        const int length = labelRowLength(id);
        if (isAnalogRow(id)) {
            // One entry with the bound; a second bound follows with no text.
            QCOMPARE(length, 1);
            continue;
        }
        // A button steps through its row by value: no value twice.
        QSet<int> values;
        for (int k = 0; k < length; ++k) {
            QVERIFY2(!values.contains(row[k].value), qPrintable(where("row", id, k)));
            values.insert(row[k].value);
        }
        // Every state command with choices shows its start value.
        if (hasStoredRange(id) && length > 0)
            QVERIFY2(values.contains(commandDefault(id)), qPrintable(where("default of id", id)));
    }

    // The waterfall buttons step within their sliders' bounds.
    QCOMPARE(labelRow(WATERFALL_MAX)[0].value, commandSpec(WATERFALL_MAX)->slider.max);
    QCOMPARE(labelRow(WATERFALL_MAX)[1].value, commandSpec(WATERFALL_MAX)->slider.min);
    QCOMPARE(labelRow(WATERFALL_MIN)[0].value, commandSpec(WATERFALL_MIN)->slider.min);
    QCOMPARE(labelRow(WATERFALL_MIN)[1].value, commandSpec(WATERFALL_MIN)->slider.max);

    // Every mode has a name; 4 names none, and AM comes before FM.
    QSet<int> modes;
    for (int k = 0; k < labelRowLength(MODE); ++k)
        modes.insert(labelRow(MODE)[k].value);
    QCOMPARE(modes, (QSet<int> { Mode::Lsb, Mode::Usb, Mode::Dsb, Mode::Cw, Mode::Fm, Mode::Am }));
    QCOMPARE(QString(labelRow(MODE)[4].text), QString("AM"));
    QCOMPARE(labelRow(MODE)[4].value, int(Mode::Am));

    // Band k is entry k, as the Band menu's positions assume.
    for (int k = 0; k < labelRowLength(BAND); ++k)
        QCOMPARE(labelRow(BAND)[k].value, k);

    // TX_DELAY values are the back-end's codes, not milliseconds.
    QCOMPARE(QString(labelRow(TX_DELAY)[7].text), QString("400ms"));
    QCOMPARE(labelRow(TX_DELAY)[7].value, 8);
    QCOMPARE(labelRow(TX_DELAY)[10].value, 15);
}

void TestCommands::menuChoicesAreEntriesOfTheirCommand()
{
    for (int p = 0; p < MenuPageCount; ++p) {
        const Menu* menu = menuPage(static_cast<MenuPage>(p));
        QVERIFY(menu);
        for (int pos = 0; pos < MenuPositions; ++pos) {
            const MenuEntry& entry = menu->entries[pos];
            if (!entry.label) {
                QVERIFY2(entry.command == NONE && !entry.next, qPrintable(where("page", p, pos)));
                continue;
            }
            if (entry.command == NONE)
                continue;
            // A choice shows an entry of its command's row and sends its value.
            const int index = indexInRow(entry.label, entry.command);
            QVERIFY2(index >= 0, qPrintable(where("page", p, pos)));
            QVERIFY2(index < labelRowLength(entry.command), qPrintable(where("page", p, pos)));
            QCOMPARE(entry.label->value, entry.command == CONNECT_SERVER ? index : entry.label->value);
            // The store keeps the value the menu sends as it is.
            if (hasStoredRange(entry.command))
                QVERIFY2(insideStoredRange(entry.command, entry.label->value), qPrintable(where("page", p, pos)));
        }
        const MenuEntry& end = menu->entries[MenuPositions];
        QVERIFY(!end.label && end.command == NONE && !end.next);
    }
    // The server pages reach every slot but the last of the server row.
    QCOMPARE(indexInRow(menuPage(MenuPage::Servers3)->entries[11].label, CONNECT_SERVER), LabelRowSize - 2);
}

void TestCommands::titleEntries()
{
    for (int t = 0; t < MenuTitleCount; ++t) {
        const LabelEntry* entry = titleEntry(static_cast<MenuTitle>(t));
        QVERIFY(entry);
        QVERIFY(entry->text[0] != '\0');
        QCOMPARE(entry->value, 0);
    }
    QVERIFY(titleEntry(MenuTitle::NextRoot) != titleEntry(MenuTitle::NextServer));
    QCOMPARE(QString(titleEntry(MenuTitle::NextRoot)->text), QString(titleEntry(MenuTitle::NextServer)->text));
}

void TestCommands::menuTreeStructure()
{
    QCOMPARE(rootMenu(), menuPage(MenuPage::Root));

    // Choices point into the label table itself, so the server rows that are
    // rewritten at run time show up in the server pages; the back entry is
    // the NONE row's "<- back".
    QCOMPARE(menuPage(MenuPage::Servers1)->entries[1].label, &labelTable[CONNECT_SERVER][0]);
    QCOMPARE(menuPage(MenuPage::Servers3)->entries[11].label, &labelTable[CONNECT_SERVER][30]);
    QCOMPARE(menuPage(MenuPage::Step)->entries[2].label, &labelTable[STEP][0]);
    QCOMPARE(menuPage(MenuPage::Mode)->entries[0].label, &labelTable[NONE][0]);
    QCOMPARE(rootMenu()->entries[11].label, titleEntry(MenuTitle::NextRoot));
    QCOMPARE(menuPage(MenuPage::Servers1)->entries[11].label, titleEntry(MenuTitle::NextServer));
    QCOMPARE(menuPage(MenuPage::Servers2)->entries[11].label, titleEntry(MenuTitle::NextServer));

    // Every page is reachable from Root through the links.
    QSet<const Menu*> seen { rootMenu() };
    QList<const Menu*> queue { rootMenu() };
    while (!queue.isEmpty()) {
        const Menu* menu = queue.takeFirst();
        for (int p = 0; p < MenuPositions; ++p) {
            const Menu* next = menu->entries[p].next;
            if (next && !seen.contains(next)) {
                seen.insert(next);
                queue.append(next);
            }
        }
    }
    QCOMPARE(seen.size(), MenuPageCount);
}

QTEST_GUILESS_MAIN(TestCommands)
#include "tst_commands.moc"
