<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<array>
	<integer>4</integer>
	<real>799</real>
	<real>514</real>
	<real>280</real>
	<real>256</real>
	<real>325</real>
	<real>480</real>
	<real>761</real>
	<real>233</real>
	<integer>0</integer>
	<integer>3</integer>
	<integer>1</integer>
	<integer>2</integer>
	<real>1468.8005627255786</real>
</array>
</plist>
