// libkestrion.so is the engine library linked whole; its exports come from there.
