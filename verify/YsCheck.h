#pragma once
// The interfaces of the pharmacist verification libraries as the counter
// calls them, and each library's C factory.
