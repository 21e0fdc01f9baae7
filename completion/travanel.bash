# Bash completion for travanel: the switches after either indicator ("/" or "-"), the fixed
# values of DATEFORMAT, USELEGACYENUMERATOR and LISTSEPARATOR, and paths.

_travanel_switches="ADDITIONALCOLUMNS ATTRIBUTEFILTER ATTRIBUTES AUTHORS COLUMNS DATEFORMAT
  DEBUG DEBUGLOG DEBUGMODE DIRLEVEL ENCRYPTEDPASSWORD EXCLUDE FILTER FIXCOLUMN FRN FULLPATH
  INCLUDE ISO LASTSAVEDATE LISTSEPARATOR MAXDATE MAXLEVEL MD5 MINDATE MINLEVEL MINPATHLENGTH
  MINSIZE NOHEADER NOTITLE NOUTF8BOM OWNERS PASSWORD PATHLENGTH PRINTSHELLCOLUMNLIST SHA256
  SHORTDATEFORMAT SHOWDEVICES SQLITETARGET USECOLUMNS USELEGACYENUMERATOR USERNAME VERSIONS"

# Adds the words of $2 that start with $1, ignoring case, to COMPREPLY.
_travanel_add_matching() {
  local word
  for word in $2; do
    [[ ${word^^} == "${1^^}"* ]] && COMPREPLY+=("$word")
  done
}

_travanel() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The value of the switch before the word, when it takes one.
  if [[ $prev == [/-]?* ]]; then
    local switch=${prev:1}
    case ${switch^^} in
      DATEFORMAT)
        _travanel_add_matching "$cur" \
          "Date DateTimeShort DateTimeLong DateTimeISO DateTimeISOTZD TimeShort TimeLong DateISO"
        return 0 ;;
      USELEGACYENUMERATOR)
        _travanel_add_matching "$cur" "True False"
        return 0 ;;
      LISTSEPARATOR | LS)
        _travanel_add_matching "$cur" "TAB"
        return 0 ;;
      # Patterns, columns, numbers, dates, names: nothing to offer.
      INCLUDE | FILTER | F | EXCLUDE | E | ATTRIBUTEFILTER | A | MINSIZE | MS | MAXLEVEL | \
      MAXL | MINLEVEL | MINL | MINPATHLENGTH | MP | MINDATE | MD | MAXDATE | COLUMNS | \
      ADDITIONALCOLUMNS | C | USECOLUMNS | SHORTDATEFORMAT | USERNAME | PASSWORD | \
      ENCRYPTEDPASSWORD)
        return 0 ;;
      # SQLITETARGET, DEBUGLOG, DEBUGMODE take a file: a path, as below.
    esac
  fi

  local indicator=${cur:0:1} typed=${cur:1}
  if [[ $indicator == - || $indicator == / ]]; then
    if ((COMP_CWORD == 1)) && [[ $indicator == - ]]; then
      _travanel_add_matching "$cur" "--help --version"
    fi
    # Offered in the letter case typed, so that the common start stays what was typed.
    local names=$_travanel_switches name
    [[ $typed == *[a-z]* && $typed != *[A-Z]* ]] && names=${names,,}
    for name in $names; do
      [[ ${name^^} == "${typed^^}"* ]] && COMPREPLY+=("$indicator$name")
    done
    # "-" starts no path; "/" may be the root of one.
    [[ $indicator == - ]] && return 0
  fi
  compopt -o filenames 2>/dev/null
  local path
  while IFS= read -r path; do COMPREPLY+=("$path"); done < <(compgen -f -- "$cur")
  return 0
}

complete -F _travanel travanel
