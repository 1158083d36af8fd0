#pragma once
// Options every command takes: the limits on what an input file may make the program hold, and
// how a damaged input ends the command.
#include <QStringList>

namespace kestrova::cli {

// Exit code of a command whose input was damaged (what could be read was used) without
// --allow-damaged.
inline constexpr int kExitDamaged = 3;

// Takes --max-pixels N, --max-side N, --max-project-pixels N, --max-metadata-bytes N and
// --allow-damaged out of args wherever they stand and puts the limits in force. N is a whole
// number, optionally ending in K, M or G (thousands, millions, billions). False with the reason
// in error when a value is not valid.
bool takeInputOptions(QStringList& args, QString* error);

// Prints "<damage>" as a warning on stderr; returns the exit code the command ends with for it
// (kExitDamaged, or 0 with --allow-damaged).
int reportDamage(const QString& damage);

// Prints notes of a call that succeeded (metadata left out, ...) on stderr.
void printWarnings(const QStringList& warnings);

// The usage lines of these options and of the exit codes.
QString inputOptionsUsage();

} // namespace kestrova::cli
