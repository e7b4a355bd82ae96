// The dockui module: its code is that of the subsystem libraries linked into it.
