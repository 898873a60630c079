#include "core/commands.h"

#include <QSet>
#include <QStringList>
#include <QtTest>

// The command vocabulary is constant data that the settings file (persisted
// names), the touch display (label rows, menu tree) and the debug lines
// depend on. Every expectation here is written out independently of the
// tables in the program.

namespace {

struct ExpectedEntry {
    QString text;
    int value;
};

// "text=value|text=value|..."; the value follows the last '='.
QVector<ExpectedEntry> parseRow(const QString& spec)
{
    QVector<ExpectedEntry> entries;
    if (spec.isEmpty())
        return entries;
    for (const QString& item : spec.split('|')) {
        const int eq = item.lastIndexOf('=');
        entries.append({ item.left(eq), item.mid(eq + 1).toInt() });
    }
    return entries;
}

QString numbered(int first, int last)
{
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << QString("%1=%1").arg(n);
    return items.join('|');
}

QStringList blanks(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString();
    return out;
}

const char* const pageNames[MenuPageCount] = { "Root", "Root2", "NumberPad", "Display", "Band", "FilterLow",
    "FilterHigh", "Attenuator", "Agc", "Servers1", "Servers2", "Servers3", "MemoryRecall", "MemoryStore", "FftSize",
    "Settings", "FftTime", "QtRadio", "QtRadioRx", "FftRate", "Color", "Notch", "Step", "Mode", "Antenna" };

QString pageName(const Menu* menu)
{
    if (!menu)
        return QString();
    for (int p = 0; p < MenuPageCount; ++p) {
        if (menuPage(static_cast<MenuPage>(p)) == menu)
            return pageNames[p];
    }
    return "<unknown page>";
}

int commandIdByName(const QString& name)
{
    for (int id = 0; id < CommandCount; ++id) {
        if (name == commandName(id))
            return id;
    }
    return -1;
}

} // namespace

class TestCommands : public QObject {
    Q_OBJECT

private slots:
    void namesOfIdsAndOrigins();
    void labelRows_data();
    void labelRows();
    void rowLengthAndBounds();
    void titleEntries();
    void menuPages_data();
    void menuPages();
    void menuTreeStructure();
};

void TestCommands::namesOfIdsAndOrigins()
{
    const QString expected = "NONE,AGC,ANT,DISP_MODE,FFT_SAMPLE_RATE,FFT_SIZE,FFT_TIME,FILTER_RX_HI,FILTER_RX_LO,"
                             "FILTER_TX_HI,FILTER_TX_LO,GAIN,MODE,PRESEL,PREAMP,RX_FREQ,SAMPLE_RATE,SMETER_MODE,STEP,"
                             "TX,TX_RX,TX_FREQ,TX_POWER,VOLUME,MIC,WATERFALL_MAX,WATERFALL_MIN,TWO_TONE_TEST,TX_DELAY,"
                             "NB_LEVEL,NOTCH,SQUELCH,DISP_COLOR,AUDIO_COMP,QTRADIO_MODE,QTRADIO_RX,INIT_END,EXIT,MENU,"
                             "SWR,RSSI,NUMBER,STORE_MEMORY,FREQ_STEP_DOWN,FREQ_STEP_UP,RECALL_MEMORY,BAND,INPUT_FREQ,"
                             "ADC_OV,IN_LEVEL,TXPOWER_PEEK_LEVEL,TXPOWER_AV_LEVEL,LAYOUT_CHANGED,CONNECT,"
                             "CONNECT_SERVER,CONNECT_INFO,LAST";
    QStringList names;
    for (int id = 0; id < CommandCount; ++id)
        names << commandName(id);
    QCOMPARE(names.join(','), expected);
    QCOMPARE(CommandCount, 57);
    QCOMPARE(int(INIT_END), 36);
    QCOMPARE(int(LAST), 56);
    QCOMPARE(commandName(-1), static_cast<const char*>(nullptr));
    QCOMPARE(commandName(57), static_cast<const char*>(nullptr));

    QCOMPARE(QString(originName(CommandOrigin::Display)), QString("Display"));
    QCOMPARE(QString(originName(CommandOrigin::Sdr)), QString("Sdr"));
    QCOMPARE(QString(originName(CommandOrigin::Control)), QString("Control"));
    QCOMPARE(QString(originName(CommandOrigin::Key)), QString("Key"));
    QCOMPARE(QString(originName(4)), QString("DisplayKey"));
    QCOMPARE(originName(5), static_cast<const char*>(nullptr));
}

void TestCommands::labelRows_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("row");

    const QMap<int, QString> rows = {
        { NONE, "<- back=0" },
        { AGC, "fixed=0|long=1|slow=2|medium=3|fast=4" },
        { ANT, "1=0|2=1" },
        { DISP_MODE, "Water=0|FFT=1|Dual=2|Dual2=3" },
        { FFT_SAMPLE_RATE, "192k=192000|16k=16000" },
        { FFT_SIZE, "256=256|512=512|1024=1024|2048=2048|4096=4096" },
        { FFT_TIME, "50 ms=50|100 ms=100|200 ms=200|500 ms=500|1 s=1000" },
        { FILTER_RX_HI, "1500=1500|1800=1800|2100=2100|2400=2400|2700=2700|3000=3000|3300=3300|3600=3600|3900=3900" },
        { FILTER_RX_LO, "50=50|100=100|200=200|300=300|500=500|700=700|1000=1000" },
        { GAIN, "ANALOG=101" },
        { MODE, "LSB=0|USB=1|DSB=2|CW=3|AM=6|FM=5" },
        { PRESEL,
            "off=0|auto=1|160 m=2|80 m=3|40 m=4|30 m=5|20 m=6|17 m=7|15 m=8|12 m=9|10 m=10|6 "
            "m=11|Transverter=12|-=13" },
        { PREAMP, "-30 dB=-30|-20 dB=-20|-10 dB=-10|0 dB=0|10 dB=10|20 dB=20|30 dB=30" },
        { SMETER_MODE, "rssi=0|level=1|power=2|swr=3" },
        { STEP,
            "1 Hz=1|10 Hz=10|50 Hz=50|100 Hz=100|500 Hz=500|1 kHz=1000|5 kHz=5000|9 kHz=9000|10 kHz=10000|"
            "12.5 kHz=12500|20 kHz=20000|25 kHz=25000" },
        { TX, "off=0|on=1" },
        { TX_RX, " =0| =1" },
        { TX_POWER, "ANALOG=256" },
        { VOLUME, "ANALOG=256" },
        { MIC, "ANALOG=256" },
        { WATERFALL_MAX, "ANALOG=-20|=-120" },
        { WATERFALL_MIN, "ANALOG=-140|=-50" },
        { TWO_TONE_TEST, "Audio=0|T2 -40 dB=1|T2 -30 dB=2|T2 -20 dB=3|T2 -10 dB=4|T2 0 dB=5|T1 0 dB=6" },
        { TX_DELAY, "0ms=0|50ms=1|100ms=2|150ms=3|200ms=4|250ms=5|300ms=6|400ms=8|500ms=10|700ms=12|900ms=15" },
        { NB_LEVEL, "ANALOG=256" },
        { NOTCH, "off=0|on=1" },
        { SQUELCH, "ANALOG=256" },
        { DISP_COLOR, "sw=0|1=1|2=2" },
        { AUDIO_COMP, "off=0|6-6 dB=1|12-12 dB=2|20-20 dB=3|6-12 dB=4|12-20 dB=5" },
        { QTRADIO_MODE, "off=0|on=1" },
        { QTRADIO_RX, numbered(0, 7) },
        { EXIT, "exit=0" },
        { NUMBER, numbered(0, 9) },
        { STORE_MEMORY, numbered(0, 11) },
        { FREQ_STEP_DOWN, "down=0" },
        { FREQ_STEP_UP, "up=0" },
        { RECALL_MEMORY, numbered(0, 11) },
        { BAND, "no band=0|160 m=1|80 m=2|40 m=3|30 m=4|20 m=5|17 m=6|15 m=7|12 m=8|10 m=9|6 m=10" },
        { INPUT_FREQ, "Hz=0|kHz=1|Mhz=2" },
        { CONNECT, " =0| =1" },
    };
    // Every row, so that a row shifted to the wrong id shows up as an empty
    // row holding data.
    for (int id = 0; id < LabelTableRows; ++id)
        QTest::newRow(commandName(id)) << id << rows.value(id);
}

void TestCommands::labelRows()
{
    QFETCH(int, id);
    QFETCH(QString, row);

    const QVector<ExpectedEntry> expected = parseRow(row);
    const LabelEntry* entries = labelRow(id);
    QVERIFY(entries);
    for (int k = 0; k < LabelRowSize; ++k) {
        const ExpectedEntry want = k < expected.size() ? expected[k] : ExpectedEntry { QString(), 0 };
        QVERIFY2(entries[k].text[sizeof entries[k].text - 1] == '\0', qPrintable(QString("entry %1").arg(k)));
        QCOMPARE(QString::fromUtf8(entries[k].text), want.text);
        QCOMPARE(entries[k].value, want.value);
    }
}

void TestCommands::rowLengthAndBounds()
{
    QCOMPARE(labelRowLength(MODE), 6);
    QCOMPARE(labelRowLength(STEP), 12);
    // The bound of an "ANALOG" row lives in entry 1, which has no text.
    QCOMPARE(labelRowLength(WATERFALL_MAX), 1);
    QCOMPARE(labelRowLength(CONNECT_SERVER), 0);
    QCOMPARE(labelRowLength(CONNECT_INFO), 0);
    QCOMPARE(labelRow(LAST), static_cast<LabelEntry*>(nullptr));
    QCOMPARE(labelRow(-1), static_cast<LabelEntry*>(nullptr));
    QCOMPARE(labelRowLength(LAST), 0);
    QCOMPARE(labelRow(BAND), &labelTable[BAND][0]);
}

void TestCommands::titleEntries()
{
    const QStringList expected = { "Freq", "Display", "Band", "Filt Lo", "Filt Hi", "Att", "AGC", "Server", "MRecall",
        "MStore", "FFT Size", "Settings", "QtRadio", "QtRadio RX", "FFT Rate", "Color", "Notch", "Step", "Mode", "Ant",
        "FFT Time", "-> next", "-> next" };
    QCOMPARE(MenuTitleCount, expected.size());
    for (int t = 0; t < MenuTitleCount; ++t) {
        const LabelEntry* entry = titleEntry(static_cast<MenuTitle>(t));
        QVERIFY(entry);
        QCOMPARE(QString(entry->text), expected[t]);
        QCOMPARE(entry->value, 0);
    }
    QVERIFY(titleEntry(MenuTitle::NextRoot) != titleEntry(MenuTitle::NextServer));
}

void TestCommands::menuPages_data()
{
    // One column per position 0 to 11: "text/COMMAND/next page" with an empty
    // next page for "stay"; an empty string is an empty position.
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("positions");

    auto entries = [](const QString& command, int first, int last, const QString& next) {
        QStringList out;
        const int id = commandIdByName(command);
        for (int k = first; k <= last; ++k)
            out << QString("%1/%2/%3").arg(labelTable[id][k].text, command, next);
        return out;
    };
    const QString back = "<- back/NONE/Root";

    QTest::newRow("Root") << int(MenuPage::Root)
                          << QStringList { "Freq/NONE/NumberPad", "Display/NONE/Display", "Band/NONE/Band",
                                 "Filt Lo/NONE/FilterLow", "Filt Hi/NONE/FilterHigh", "Att/NONE/Attenuator",
                                 "AGC/NONE/Agc", "Server/NONE/Servers1", "MRecall/NONE/MemoryRecall",
                                 "MStore/NONE/MemoryStore", "FFT Size/NONE/FftSize", "-> next/NONE/Root2" };
    QTest::newRow("Root2") << int(MenuPage::Root2)
                           << QStringList { back, "Settings/NONE/Settings", "QtRadio/NONE/QtRadio",
                                  "QtRadio RX/NONE/QtRadioRx", "FFT Rate/NONE/FftRate", "Color/NONE/Color",
                                  "Notch/NONE/Notch", "Step/NONE/Step", "Mode/NONE/Mode", "Ant/NONE/Antenna", "", "" };
    QTest::newRow("NumberPad") << int(MenuPage::NumberPad)
                               << (QStringList { back } << QStringList { "0/NUMBER/", "1/NUMBER/", "2/NUMBER/",
                                       "3/NUMBER/", "4/NUMBER/", "5/NUMBER/", "6/NUMBER/", "7/NUMBER/", "8/NUMBER/",
                                       "9/NUMBER/", "kHz/INPUT_FREQ/Root" });
    QTest::newRow("Display")
        << int(MenuPage::Display)
        << (QStringList { back, "", "Water/DISP_MODE/", "FFT/DISP_MODE/", "Dual/DISP_MODE/", "Dual2/DISP_MODE/" }
               << blanks(6));
    QTest::newRow("Band") << int(MenuPage::Band)
                          << (QStringList { back, "160 m/BAND/", "80 m/BAND/", "40 m/BAND/", "30 m/BAND/", "20 m/BAND/",
                                 "17 m/BAND/", "15 m/BAND/", "12 m/BAND/", "10 m/BAND/", "6 m/BAND/", "" });
    QTest::newRow("FilterLow") << int(MenuPage::FilterLow)
                               << (QStringList { back, "", "50/FILTER_RX_LO/", "100/FILTER_RX_LO/", "200/FILTER_RX_LO/",
                                      "300/FILTER_RX_LO/", "500/FILTER_RX_LO/", "700/FILTER_RX_LO/",
                                      "1000/FILTER_RX_LO/", "", "", "" });
    QTest::newRow("FilterHigh") << int(MenuPage::FilterHigh)
                                << (QStringList { back, "", "1500/FILTER_RX_HI/", "1800/FILTER_RX_HI/",
                                       "2100/FILTER_RX_HI/", "2400/FILTER_RX_HI/", "2700/FILTER_RX_HI/",
                                       "3000/FILTER_RX_HI/", "3300/FILTER_RX_HI/", "3600/FILTER_RX_HI/",
                                       "3900/FILTER_RX_HI/", "" });
    QTest::newRow("Attenuator") << int(MenuPage::Attenuator)
                                << (QStringList { back, "", "-30 dB/PREAMP/", "-20 dB/PREAMP/", "-10 dB/PREAMP/",
                                       "0 dB/PREAMP/", "10 dB/PREAMP/", "20 dB/PREAMP/", "30 dB/PREAMP/", "", "", "" });
    QTest::newRow("Agc") << int(MenuPage::Agc)
                         << (QStringList { back, "", "fixed/AGC/", "long/AGC/", "slow/AGC/", "medium/AGC/", "fast/AGC/",
                                "", "", "", "", "" });
    // Server texts are empty until a list arrives; the links and commands
    // are what matters here.
    QTest::newRow("Servers1") << int(
        MenuPage::Servers1) << (QStringList { back } << entries("CONNECT_SERVER", 0, 9, "") << "-> next/NONE/Servers2");
    QTest::newRow("Servers2") << int(MenuPage::Servers2)
                              << (QStringList { "<- back/NONE/Servers1" } << entries("CONNECT_SERVER", 10, 19, "")
                                                                          << "-> next/NONE/Servers3");
    QTest::newRow("Servers3") << int(MenuPage::Servers3)
                              << (QStringList { "<- back/NONE/Servers2" } << entries("CONNECT_SERVER", 20, 30, ""));
    QTest::newRow("MemoryRecall") << int(MenuPage::MemoryRecall)
                                  << (QStringList { back } << entries("RECALL_MEMORY", 1, 11, "Root"));
    QTest::newRow("MemoryStore") << int(MenuPage::MemoryStore)
                                 << (QStringList { back } << entries("STORE_MEMORY", 1, 11, "Root"));
    QTest::newRow("FftSize") << int(MenuPage::FftSize)
                             << (QStringList { back, "", "256/FFT_SIZE/", "512/FFT_SIZE/", "1024/FFT_SIZE/",
                                     "2048/FFT_SIZE/", "4096/FFT_SIZE/" }
                                    << blanks(5));
    QTest::newRow("Settings") << int(MenuPage::Settings)
                              << (QStringList { back, "", "FFT Time/NONE/FftTime" } << blanks(9));
    QTest::newRow("FftTime") << int(MenuPage::FftTime)
                             << (QStringList { back, "", "50 ms/FFT_TIME/", "100 ms/FFT_TIME/", "200 ms/FFT_TIME/",
                                     "500 ms/FFT_TIME/", "1 s/FFT_TIME/" }
                                    << blanks(5));
    QTest::newRow("QtRadio") << int(MenuPage::QtRadio)
                             << (QStringList { back, "", "off/QTRADIO_MODE/", "on/QTRADIO_MODE/" } << blanks(8));
    QTest::newRow("QtRadioRx") << int(MenuPage::QtRadioRx)
                               << (QStringList { back, "" } << entries("QTRADIO_RX", 0, 7, "Root") << blanks(2));
    QTest::newRow("FftRate") << int(
        MenuPage::FftRate) << (QStringList { back, "", "192k/FFT_SAMPLE_RATE/", "16k/FFT_SAMPLE_RATE/" } << blanks(8));
    QTest::newRow("Color") << int(
        MenuPage::Color) << (QStringList { back, "", "sw/DISP_COLOR/", "1/DISP_COLOR/", "2/DISP_COLOR/" } << blanks(7));
    QTest::newRow("Notch") << int(MenuPage::Notch)
                           << (QStringList { back, "", "off/NOTCH/", "on/NOTCH/" } << blanks(8));
    QTest::newRow("Step") << int(MenuPage::Step)
                          << QStringList { back, "", "1 Hz/STEP/Root", "10 Hz/STEP/Root", "50 Hz/STEP/Root",
                                 "100 Hz/STEP/Root", "500 Hz/STEP/Root", "1 kHz/STEP/Root", "5 kHz/STEP/Root",
                                 "9 kHz/STEP/Root", "10 kHz/STEP/Root", "12.5 kHz/STEP/Root" };
    QTest::newRow("Mode")
        << int(MenuPage::Mode)
        << (QStringList { back, "", "LSB/MODE/", "USB/MODE/", "DSB/MODE/", "CW/MODE/", "AM/MODE/", "FM/MODE/" }
               << blanks(4));
    QTest::newRow("Antenna") << int(MenuPage::Antenna) << (QStringList { back, "", "1/ANT/", "2/ANT/" } << blanks(8));
}

void TestCommands::menuPages()
{
    QFETCH(int, page);
    QFETCH(QStringList, positions);
    QCOMPARE(positions.size(), MenuPositions);

    const Menu* menu = menuPage(static_cast<MenuPage>(page));
    QVERIFY(menu);
    for (int p = 0; p < MenuPositions; ++p) {
        const MenuEntry& entry = menu->entries[p];
        QString actual;
        if (entry.label)
            actual = QString("%1/%2/%3").arg(entry.label->text, commandName(entry.command), pageName(entry.next));
        else
            QVERIFY2(entry.command == NONE && !entry.next, "an empty position carries a command or link");
        QCOMPARE(actual, positions[p]);
    }
    const MenuEntry& end = menu->entries[MenuPositions];
    QVERIFY(!end.label && end.command == NONE && !end.next);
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
