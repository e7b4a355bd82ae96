// The shared libraries' own translation unit: their code comes from the
// component archives that sys_ship_library links into them whole (see
// CMakeLists.txt); this file only names a source.
