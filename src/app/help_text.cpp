/*
 * Produces the help and version texts as strings whose lines end in CRLF. HelpText places a
 * version heading before every entry of a fixed line table, and VersionLine gives a single line.
 * The Print functions only hand these strings to the console, one Write each, so the text
 * functions can be used without a console. Both version lines take TRAVANEL_VERSION, but in
 * different forms.
 */
#include "app/help_text.hpp"

#include <array>
#include <string_view>

#include "diagnostics/console.hpp"
#include "travanel_version.hpp"

namespace qor::app {

namespace {

// Everything after the version line. Descriptions start in column 18, the column list of
// /USECOLUMNS in column 34; some lines keep their trailing blank.
// clang-format off
constexpr std::array<std::string_view, 112> kLines{
    "",
    "Prints a list of all files in a file system branch",
    "",
    "TRAVANEL [/OPTION] Path(s) [>list.csv]",
    "",
    "",
    "/ADDITIONALCOLUMNS Includes a set of comma-separated columns. For accepted columns, see /USECOLUMNS",
    "",
    "/ATTRIBUTEFILTER Allows to specify one or more attributes. Example: To show",
    "                 hidden read-only files call",
    "                 Travanel /ATTRIBUTEFILTER RH",
    "                 Accepted filters are:",
    "                 *               Show all files and folders",
    "                 R               Read-only files",
    "                 H               Hidden files",
    "                 S               System files",
    "                 D               Folders",
    "                 A               Archive files",
    "                 C               Compressed files",
    "                 P               Sparse files",
    "                 T               Temporary files",
    "                 O               Offline files",
    "                 L               Reparse points",
    "                 E               Alternate and encrypted files",
    "",
    "/DATEFORMAT      Allows to specify a format for date values. Possible formats are: ",
    "                 Date            Formats the displayed time to show the date only.",
    "                 DateTimeShort   Shows the date and time as hours and minutes.",
    "                 DateTimeLong    Shows the date and time including also seconds.",
    "                 DateTimeISO     Formats the displayed time to ISO-Standard.",
    "                 TimeShort       Formats the displayed time to show hours and minutes only.",
    "",
    "/EXCLUDE         Allows to specify one or more exclusion filters, separated with semicolons.",
    "                 Any path matching any of the filters will be excluded.",
    "                 The wildcards * and ? may be used. Path fragments like",
    "                 *\\System32\\*.DLL may be used as well.",
    "",
    "/FULLPATH        Outputs full path of each file instead of separate columns for",
    "                 file name and file path",
    "",
    "/INCLUDE         Allows to specify one or more inclusion filters, separated with semicolons.",
    "                 Each path has to match at least one of the filters to be included.",
    "                 The wildcards * and ? may be used. Path fragments like",
    "                 *\\System32\\*.DLL may be used as well.",
    "",
    "/LISTSEPARATOR   Allows you to set the character used for separating the columns.",
    "                 By default the list separator from the \"Regional Settings\" of ",
    "                 the Windows Control Panel is used. Add the new list separator ",
    "                 character after /LISTSEPARATOR separated by a space.",
    "                 Use TAB to assign the tabulator as separator between columns. When",
    "                 using the tabulator, columns will be exported without quotes.",
    "",
    "/MAXDATE         Only files whose last change date is older than given date",
    "                 will be displayed. Use format \"yyyy-mm-dd\"",
    "",
    "/MAXLEVEL        Only files whose directoy level is below or equal to the given value",
    "                 will be displayed. See also: DIRLEVEL",
    "",
    "/MINDATE         Only files whose last change date is later than given date",
    "                 will be displayed. Use format \"yyyy-mm-dd\"",
    "",
    "/MINLEVEL        Only files whose directoy level is higher than or equal to the given value",
    "                 will be displayed. See also: DIRLEVEL",
    "",
    "/MINPATHLENGTH   Allows to specify a minimum path length. Files whose full path has fewer",
    "                 characters than the input value will be excluded from the list.",
    "",
    "/MINSIZE         Allows to specify a minimum file size in Bytes. Files which",
    "                 have a size smaller than the input value will be excluded ",
    "                 from the list.",
    "",
    "/NOHEADER        Leaves out the column headers and only prints the raw data",
    "",
    "/NOTITLE         Omits the two title lines.",
    "",
    "/NOUTF8BOM       Omits the UTF8-BOM from the output.",
    "",
    "/PRINTSHELLCOLUMNLIST Prints a list of all shell columns available for the specified folder.",
    "",
    "/USECOLUMNS      Allows to specify a list of columns and their order to use. Default columns will",
    "                 not be extended, but replaced. Accepted are the following predefined columns and all",
    "                 columns available with the shell (referenced by their canonic name):",
    "                 ALLOCATED       Adds a column with the size on disk (allocated space) of each file.",
    "                 ATTRIBUTES      Adds a column with the attributes that are set",
    "                                 for each file.",
    "                 AUTHORS         Extracts the name of the author from",
    "                                 MS Office documents.",
    "                 CREATIONDATE    Adds a column with the date each file was created.",
    "                 DIRLEVEL        Shows the depth of each file. This is relative to the ",
    "                                 initial path.",
    "                 EXTENSION       Extracts the extension part of each file.",
    "                 FILES           Adds a column with the number of files contained in a folder. (Only ",
    "                                 if folders are included with the listing)",
    "                 FIXCOLUMN       Adds a column that can be filled with custom content.",
    "                                 For example: /USECOLUMNS \"Name,Size,FixColumn Content 1,Allocated,FixColumn Content 2\"",
    "                 FOLDERS         Adds a column with the number of folders contained in a folder. (Only ",
    "                                 if folders are included with the listing)",
    "                 FRN             Adds a column with the unique NTFS file reference",
    "                                 number.",
    "                 FULLPATH        Adds a column with the combined path and name of each file.",
    "                 LASTACCESS      Adds a column with the date each file was last accessed.",
    "                 LASTCHANGE      Adds a column with the date each file was last changed.",
    "                 LASTSAVEDATE    Extracts the last save date from MS Office documents.",
    "                 MD5             Adds a column with the MD5 checksum of each file.",
    "                 NAME            Adds a column with the name of each file.",
    "                 OWNERS          Adds a column with the owner of each file.",
    "                 PATHLENGTH      Adds a column with the length of the full path of each file.",
    "                 PATHWITHOUTNAME Shows the containing path of each file.",
    "                 SHA256          Adds a column with the SHA256 checksum of each file.",
    "                 SIZE            Adds a column with the size of each file.",
    "                 VERSIONS        Extracts the version number of binary files.",
    "",
};
// clang-format on

}  // namespace

// The text is built afresh on each call, with the heading first and then the table lines in their
// listed order.
std::string HelpText() {
  // The help heading puts a V before the version, unlike VersionLine. For a version string X this
  // gives Travanel VX, while VersionLine gives Travanel X.
  std::string text = "Travanel V" + std::string(TRAVANEL_VERSION) + "\r\n";
  // The loop walks every element of the declared array size. If the table listed fewer strings
  // than that size, the rest would be empty views printed as blank lines, and more strings would
  // not compile. So the size must be kept in step when help lines are added or removed.
  for (std::string_view line : kLines) {
    // Each string_view is appended by its length, so an entry that ends in a blank keeps that
    // blank in the output.
    text += line;
    // Every entry gets CRLF, the final empty entry included, so the text ends with an empty line
    // after the VERSIONS description.
    text += "\r\n";
  }
  return text;
}

// The whole help text, heading and table, goes to the console in a single Write call.
void PrintHelp() { diagnostics::TConsole::Write(HelpText()); }

// No V precedes the version here, and no blank line follows, unlike the help text.
std::string VersionLine() { return "Travanel " + std::string(TRAVANEL_VERSION) + "\r\n"; }

// Writes only the version line, without the help table.
void PrintVersion() { diagnostics::TConsole::Write(VersionLine()); }

}  // namespace qor::app
