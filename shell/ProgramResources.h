// The program's own resources (sounds, icons and bitmaps by number) as files in the program
// folder: res/<type>/<number>.<any extension>, type in lower case. The original carried them
// inside its executable; here the build puts them next to it.
#pragma once

#include "engine/resource/ResourceManager.h"

#include <string>

// A source that reads from the given folder (a native path). Types other than letters, digits
// and '_' find nothing, as do files over 16 MiB.
CResourceManager::ProgramResourceSource ProgramResourceFolder(std::string folder);

// The program folder's res/ as the resource manager's source.
void InstallProgramResources();
