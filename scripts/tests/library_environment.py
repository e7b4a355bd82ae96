"""The library calls through which product code reads environment variables.

settings_table_test.py reads this list: product code that makes one of these
calls reads the variables beside it, so each of them must be in the README's
table of environment variables or in NOT_SETTINGS below with the reason it is
not one of the product's settings.

Each entry is (what it is, call, variables, unless):
  - call: a regular expression over product code with its comments left out;
  - variables: what the library reads when product code makes the call;
  - unless: a regular expression that, found in the same file, means the calls
    there are made so that the library reads none of them (None: always read).
A call the product does not make yet is listed as well, so that the first one
made asks for its variables.
"""
import collections

LibraryRead = collections.namedtuple("LibraryRead", "what call variables unless")

# The categories a locale taken from the environment reads, besides LC_ALL and LANG.
LOCALE_CATEGORIES = ("LC_COLLATE", "LC_CTYPE", "LC_MESSAGES", "LC_MONETARY", "LC_NUMERIC", "LC_TIME")

LIBRARY_READS = (
    LibraryRead("libc's local time: the zone TZ names, a named zone read from the folder TZDIR names",
                r'\b(?:localtime(?:_r)?|mktime|timelocal|tzset|strftime|ctime(?:_r)?|std::put_time)\s*\(',
                ("TZ", "TZDIR"), None),
    LibraryRead("libc's locale taken from the environment (an empty locale name)",
                r'\b(?:setlocale|newlocale)\s*\([^,()]*,\s*""|\bstd::locale\s*\(\s*""\s*\)',
                ("LC_ALL",) + LOCALE_CATEGORIES + ("LANG",), None),
    LibraryRead("libc's program search along PATH",
                r'\b(?:execvp|execlp|execvpe|posix_spawnp|popen|system)\s*\(', ("PATH",), None),
    LibraryRead("the temporary folder of libc, the standard library and glib",
                r'\b(?:tempnam|temp_directory_path|g_get_tmp_dir)\s*\(', ("TMPDIR",), None),
    LibraryRead("the dynamic loader's search for a library by file name",
                r'\bdlopen\s*\(', ("LD_LIBRARY_PATH",), None),
    LibraryRead("ICU's default time zone, which date formats and calendars made without a zone take",
                r'\bicu::(?:SimpleDateFormat|DateFormat::create\w*|Calendar::createInstance|GregorianCalendar'
                r'|TimeZone::createDefault|TimeZone::detectHostTimeZone)\b|\b(?:udat_open|ucal_open)\s*\(',
                ("TZ",), None),
    LibraryRead("ICU's default locale, which a date format made without a locale takes",
                r'\bicu::(?:Locale::getDefault|DateFormat::create\w*Instance)\b|\buloc_getDefault\s*\(',
                ("LC_ALL", "LC_MESSAGES", "LANG"), None),
    LibraryRead("ICU's data, which every ICU service loads", r'\bicu::\w+|\bu_init\s*\(',
                ("ICU_DATA", "ICU_TIMEZONE_FILES_DIR"), None),
    LibraryRead("the time library's local zone",
                r'\babsl::LocalTimeZone\s*\(|\bcctz::local_time_zone\s*\(', ("TZ", "LOCALTIME", "TZDIR"), None),
    LibraryRead("the time library's zone files",
                r'\babsl::LoadTimeZone\s*\(|\bcctz::load_time_zone\s*\(', ("TZDIR",), None),
    LibraryRead("curl's proxies for a transfer whose handle sets none (an empty CURLOPT_PROXY turns them off)",
                r'\bcurl_(?:easy_perform|multi_add_handle)\s*\(',
                ("http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy", "NO_PROXY", "no_proxy"),
                r'\bCURLOPT_PROXY\s*,\s*""'),
    LibraryRead("curl's start", r'\bcurl_global_init\s*\(', ("SSLKEYLOGFILE", "CURL_SSL_BACKEND"), None),
    LibraryRead("fontconfig's default configuration, which a match without a configuration of its own and "
                "pango's fontconfig font map load",
                r'\bFc(?:Init\w*|ConfigGetCurrent|ConfigSubstitute|FontMatch|FontSort|FontList)\s*\('
                r'|\bpango_cairo_font_map_(?:new|get_default)\s*\(',
                ("FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "FONTCONFIG_USE_MMAP", "HOME",
                 "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS", "FC_DEBUG",
                 "FC_DBG_MATCH_FILTER", "SOURCE_DATE_EPOCH"), None),
    LibraryRead("fontconfig's default language, which a pattern without a language of its own takes",
                r'\bFc(?:DefaultSubstitute|GetDefaultLangs)\s*\(|\bpango_cairo_font_map_(?:new|get_default)\s*\(',
                ("FC_LANG", "LC_ALL", "LC_CTYPE", "LANG"), None),
    LibraryRead("pango's cairo font map", r'\bpango_cairo_font_map_(?:new|get_default)\s*\(',
                ("PANGOCAIRO_BACKEND",), None),
    LibraryRead("pango's preferred languages, which text of a script its language does not cover takes",
                r'\bpango_(?:layout_new|itemize\w*|language_get_preferred)\s*\(', ("PANGO_LANGUAGE", "LANGUAGE"),
                None),
)

# Variables a listed call reads that are not settings of the product, and why.
NOT_SETTINGS = {
    "LD_LIBRARY_PATH": "the dynamic loader's search path, which whoever starts the process sets for every "
                       "library it loads, the product's own among them",
    "ICU_DATA": "where ICU finds its data when an installation keeps it in files; Debian's ICU has its data "
                "linked in",
    "ICU_TIMEZONE_FILES_DIR": "a folder of newer time-zone data for ICU, the installation's own update of "
                              "ICU's data",
    "SSLKEYLOGFILE": "curl's TLS debugging aid (the session keys are written to the file it names), a "
                     "developer's, never a device's",
    "CURL_SSL_BACKEND": "chooses among the TLS back ends of a curl built with several; Debian's curl has one",
    "FONTCONFIG_SYSROOT": "fontconfig's prefix for building the font caches of another system's root",
    "FONTCONFIG_USE_MMAP": "whether fontconfig maps its cache files or reads them; the fonts are the same",
    "HOME": "fontconfig's user folders (with the XDG_ ones): consulted only where the configuration file "
            "includes a user's configuration or cache, so FONTCONFIG_FILE decides",
    "XDG_CONFIG_HOME": "as HOME",
    "XDG_DATA_HOME": "as HOME",
    "XDG_CACHE_HOME": "as HOME",
    "XDG_DATA_DIRS": "as HOME",
    "FC_DEBUG": "fontconfig's own debugging output",
    "FC_DBG_MATCH_FILTER": "fontconfig's own debugging output",
    "SOURCE_DATE_EPOCH": "the time stamp fontconfig writes into font caches it builds, for reproducible builds",
    "PANGOCAIRO_BACKEND": "chooses among pango's font back ends; Debian's pango on Linux has fontconfig's only",
}
