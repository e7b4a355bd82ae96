// A shared library with nothing of its own: what it carries is the base runtime
// that it links (see base/tz/CMakeLists.txt), whose load-time registrations are
// what the zone tests look at.
