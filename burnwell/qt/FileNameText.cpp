/*
 * Turns name bytes into box text and back, comparing shown texts, not bytes.
 */
#include "FileNameText.h"

QString shownFileName(const std::string& bytes) {
    return QString::fromStdString(bytes);
}

std::string fileNameTakenBack(const QString& text, const std::string& shownFrom) {
    return text == shownFileName(shownFrom) ? shownFrom : text.toStdString();
}
