// Names of the named kernel objects shared between programs (filled in by each subsystem).
#pragma once
