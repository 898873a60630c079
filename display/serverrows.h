#pragma once

#include <QByteArray>
#include <QStringList>

// The server menu's two label-table rows, rewritten whenever a new server
// list arrives: CONNECT_SERVER entry k shows the k-th name (at most 8 bytes)
// with value k, CONNECT_INFO entry k the k-th information line (at most 127
// bytes). Information entries beyond the new list keep their earlier text.
void fillServerRows(const QStringList& names, const QStringList& infos);

// Every CONNECT_SERVER entry k shows "-" with value k.
void resetServerRow();

// The UTF-8 bytes of text, cut at the last whole character that fits into
// maxBytes, so that a cut never leaves half a character behind.
QByteArray utf8Prefix(const QString& text, int maxBytes);
