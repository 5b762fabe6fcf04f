#pragma once
// A file name is bytes, and so is every text of the settings and the device table; a box shows it as
// text, and bytes that are not UTF-8 come back from the text as U+FFFD. A name shown and taken back
// unchanged keeps the bytes it was shown from, so that OK on a dialog does not change a name the user did
// not touch.
#include <QString>

#include <string>

QString shownFileName(const std::string& bytes);
std::string fileNameTakenBack(const QString& text, const std::string& shownFrom);
