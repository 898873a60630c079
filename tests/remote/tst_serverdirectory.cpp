/*
 * Table-driven tests for ServerDirectory. parse turns a server list body into rows of fields, and
 * menuNames and infoLines turn those rows into menu entries and info texts. endpointOfSlot picks
 * an address and port out of the rows. The texts and endpoint tests build some of their rows
 * through parse, so a change in how parse keeps line breaks shows up in those tests as well. Each
 * *_data slot declares the columns that its paired slot fetches, with the same names and types.
 */
#include <QtTest>

#include "remote/serverdirectory.h"

using Rows = QList<QStringList>;

class TestServerDirectory : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void texts_data();
    void texts();
    void endpointOfSlot_data();
    void endpointOfSlot();
};

void TestServerDirectory::parse_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("two complete lines")
        << QByteArray("A~DL1AB~Berlin~40m~Rig1~Dipole~x~192.0.2.7~8008\n"
                      "B~K1XY~Boston~20m~Rig2~Yagi~y~192.0.2.8~8009\n")
        << Rows { { "A", "DL1AB", "Berlin", "40m", "Rig1", "Dipole", "x", "192.0.2.7", "8008\n" },
               { "B", "K1XY", "Boston", "20m", "Rig2", "Yagi", "y", "192.0.2.8", "8009\n" } };
    // Consecutive '~' give empty strings, so each field keeps its position in the line; here the
    // address is still field 7.
    QTest::newRow("empty fields keep positions") << QByteArray("A~~Loc~~~~~10.0.0.1~8008\n")
                                                 << Rows { { "A", "", "Loc", "", "", "", "", "10.0.0.1", "8008\n" } };
    // A line ends only after '\n'. The '\r' stays in the last field, and a final line without any
    // break still forms a row.
    QTest::newRow("last line without line break, CRLF kept")
        << QByteArray("A~X\r\nB~Y") << Rows { { "A", "X\r\n" }, { "B", "Y" } };
    // The explicit size 14 keeps the bytes after the NUL, where the plain char* constructor would
    // stop. The expected row drops everything from the NUL to the end of that line, the '\n'
    // included, and the next line parses normally.
    QTest::newRow("NUL ends the line's text")
        << QByteArray("A~X\0~junk\nB~Y\n", 14) << Rows { { "A", "X" }, { "B", "Y\n" } };
    // Bytes are read as Latin-1, so each of 0xE9 and 0xF6 becomes one character, not a UTF-8
    // error.
    QTest::newRow("Latin-1") << QByteArray("A~F\xe9lix~K\xf6ln\n") << Rows { { "A", "F\u00e9lix", "K\u00f6ln\n" } };
    // An empty line is not skipped: it yields a row whose only field is the line break.
    QTest::newRow("blank line is a row of its own")
        << QByteArray("A~X\n\nB~Y\n") << Rows { { "A", "X\n" }, { "\n" }, { "B", "Y\n" } };
    // An empty body gives no rows at all, not one empty row.
    QTest::newRow("empty body") << QByteArray() << Rows {};
}

void TestServerDirectory::parse()
{
    QFETCH(QByteArray, body);
    QFETCH(Rows, rows);
    QCOMPARE(ServerDirectory::parse(body), rows);
}

void TestServerDirectory::texts_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("infos");

    // Both lists always start with the local entry, even with no rows, and infoLines puts the
    // given address after "local ip: ".
    QTest::newRow("no rows") << Rows {} << QStringList { "local" } << QStringList { "local ip: 127.0.0.1" };
    // Menu names take only the first character of the status field, then ':' and the call, so
    // "Active" gives "A:DL1AB". The fields after the sixth show in neither text.
    QTest::newRow("complete rows")
        << ServerDirectory::parse("Active~DL1AB~Berlin~40m~Rig1~Dipole~x~192.0.2.7~8008\n"
                                  "Busy~K1XY~Boston~20m~Rig2~Yagi~y~192.0.2.8~8009\n")
        << QStringList { "local", "A:DL1AB", "B:K1XY" }
        << QStringList { "local ip: 127.0.0.1",
               "Active | Call: DL1AB | Location: Berlin | Band: 40m | Rig: Rig1 | Ant: Dipole",
               "Busy | Call: K1XY | Location: Boston | Band: 20m | Rig: Rig2 | Ant: Yagi" };
    // Fewer than six fields: the missing ones show as empty texts.
    QTest::newRow("short row") << Rows { { "Up", "G4ABC", "Leeds" } } << QStringList { "local", "U:G4ABC" }
                               << QStringList { "local ip: 127.0.0.1",
                                      "Up | Call: G4ABC | Location: Leeds | Band:  | Rig:  | Ant: " };
    // A row with one empty field still gives the menu name ":" and an info line with every label
    // present.
    QTest::newRow("single empty field") << Rows { { "" } } << QStringList { "local", ":" }
                                        << QStringList { "local ip: 127.0.0.1",
                                               " | Call:  | Location:  | Band:  | Rig:  | Ant: " };
    // A placeholder in a field must not be filled by a later field.
    QTest::newRow("placeholders in fields")
        << Rows { { "%2", "%1", "a", "b", "c", "d" } } << QStringList { "local", "%:%1" }
        << QStringList { "local ip: 127.0.0.1", "%2 | Call: %1 | Location: a | Band: b | Rig: c | Ant: d" };
}

void TestServerDirectory::texts()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, names);
    QFETCH(QStringList, infos);
    // menuNames and infoLines read the same rows, so the address given here must match the first
    // infos entry in every data row.
    QCOMPARE(ServerDirectory::menuNames(rows), names);
    QCOMPARE(ServerDirectory::infoLines(rows, "127.0.0.1"), infos);
}

void TestServerDirectory::endpointOfSlot_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");

    // Two rows in one body. The first ends in CRLF and the second has blanks around its port, so
    // both check that the port text is trimmed before it is read as a number.
    const QByteArray two("A~C1~L~B~R~A~x~192.0.2.7~8008\r\nB~C2~L~B~R~A~x~192.0.2.8~ 8009 \n");
    // Slots count from 1: slot 1 reads field 7 (the address) and field 8 (the port) of the first
    // row.
    QTest::newRow("slot 1, port with line break") << two << 1 << "192.0.2.7" << 8008;
    QTest::newRow("slot 2, port with blanks") << two << 2 << "192.0.2.8" << 8009;
    QTest::newRow("beyond the list") << two << 3 << "0.0.0.0" << 0;
    QTest::newRow("empty list") << QByteArray() << 1 << "0.0.0.0" << 0;
    // A row without a ninth field gives the fallback, even though its address is present.
    QTest::newRow("eight fields") << QByteArray("A~C~L~B~R~A~x~192.0.2.7\n") << 1 << "0.0.0.0" << 0;
    // A port that does not parse gives 0 but keeps the row's address, unlike a missing field.
    QTest::newRow("port not a number") << QByteArray("A~C~L~B~R~A~x~192.0.2.7~http\n") << 1 << "192.0.2.7" << 0;
    // 73544 does not fit 16 bits; 73544 - 65536 = 8008, so the port wraps instead of being
    // rejected.
    QTest::newRow("port cut to 16 bits") << QByteArray("A~C~L~B~R~A~x~192.0.2.7~73544\n") << 1 << "192.0.2.7" << 8008;
    // Fields after the port are ignored, the empty one after the trailing '~' included.
    QTest::newRow("extra fields ignored")
        << QByteArray("A~C~L~B~R~A~x~192.0.2.7~8000~more~\n") << 1 << "192.0.2.7" << 8000;
}

void TestServerDirectory::endpointOfSlot()
{
    QFETCH(QByteArray, body);
    QFETCH(int, slot);
    QFETCH(QString, address);
    QFETCH(int, port);
    const ServerDirectory::Endpoint endpoint = ServerDirectory::endpointOfSlot(ServerDirectory::parse(body), slot);
    QCOMPARE(endpoint.address, address);
    // The port is cast to int so that it compares with the int column.
    QCOMPARE(int(endpoint.port), port);
}

QTEST_GUILESS_MAIN(TestServerDirectory)
#include "tst_serverdirectory.moc"
