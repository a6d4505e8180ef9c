#pragma once
// Placeholder until the command set lands.
